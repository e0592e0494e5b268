import QtQuick
import QtTest

// Run by ui_documents_fails_on_a_qml_warning: every test passes, but a binding assigns
// undefined to an int, so the run must fail.
Item {
    property var holder: ({})
    property int broken: holder.missing

    TestCase {
        name: "WarningFailsTheRun"

        function test_passes() {
            verify(true);
        }
    }
}
