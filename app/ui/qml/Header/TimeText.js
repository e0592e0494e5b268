.pragma library

// The time display's text of a playhead position: hh:mm:ss.mmm. The position is rounded once
// to whole milliseconds and every field is taken from that count, so 59.9996 s reads
// "00:01:00.000" and never "00:00:59.000". Hours take two digits up to 99 and more beyond; a
// position that is not a finite number, or is negative, reads as 0.
function timeText(seconds) {
    const total = isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : 0;
    const milliseconds = total % 1000;
    const wholeSeconds = Math.floor(total / 1000);
    return pad(Math.floor(wholeSeconds / 3600), 2) + ":" + pad(Math.floor(wholeSeconds / 60) % 60, 2) + ":" + pad(wholeSeconds % 60, 2) + "." + pad(milliseconds, 3);
}

function pad(value, digits) {
    let text = String(value);
    while (text.length < digits)
        text = "0" + text;
    return text;
}
