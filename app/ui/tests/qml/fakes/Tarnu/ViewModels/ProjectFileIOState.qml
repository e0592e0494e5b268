import QtQml

// What a project load returned, for Quick Test suites: ProjectFileIOState.FileCorrupted reads
// the real value (1001).
QtObject {
    enum Value {
        Success = 0,
        FileCorrupted = 1001,
        AppOutdated = 1002
    }
}
