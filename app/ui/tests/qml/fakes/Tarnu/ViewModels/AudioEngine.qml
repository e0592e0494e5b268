pragma Singleton

import QtQml

// The "AudioEngine" singleton for Quick Test suites: like the real one it has no members of its
// own; documents only hand it to the views and view models that take it.
QtObject {
}
