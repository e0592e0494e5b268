import QtQuick

// The project mini-map for Quick Test suites: a plain Item with the real property (required as
// the real one is) that paints nothing; update() counts its calls in fakeUpdateCount.
Item {
    required property var project

    property int fakeUpdateCount: 0
    function update() {
        fakeUpdateCount += 1;
    }
}
