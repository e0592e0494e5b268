import QtQml

// The kind of a footer prompt, for Quick Test suites: PromptMessageType.Warn reads the real
// value.
QtObject {
    enum Value {
        Info = 0,
        TransientInfo = 1,
        Warn = 2,
        Error = 3
    }
}
