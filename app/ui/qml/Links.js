.pragma library

// The addresses the program opens in the web browser and the texts that name them, each written
// once: the menu's "Help" items, the version prompt and the About window read them from here.
// They lie under the update service's reserved default host.

var releasesPage = "https://updates.corvane.invalid/releases";

var communityPage = "https://updates.corvane.invalid/community";
var communityText = "Community Forum";

var feedbackPage = "https://updates.corvane.invalid/feedback";
var feedbackText = "Report a Problem";

// The About window's one-line credit.
var creditText = "Made for people who publish the spoken word.";
