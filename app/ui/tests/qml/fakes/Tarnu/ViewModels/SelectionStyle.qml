import QtQml

// How a clip or region selection combines with the current one, for Quick Test suites:
// SelectionStyle.Toggle reads the real value.
QtObject {
    enum Value {
        Empty = 0,
        Mono = 1,
        Union = 2,
        Toggle = 3
    }
}
