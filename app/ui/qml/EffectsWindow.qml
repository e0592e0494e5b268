import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Controls"
import "Fonts"
import Tarnu.ViewModels

// The effect chooser: every plugin of the catalog, grouped by manufacturer and narrowed by a
// filter on the name; a click on a row announces that effect's identifier. Its owner gives it
// its title and decides what the choice does.
CustomWindow {
    id: root

    signal effectSelected(string effectId)

    width: 360
    height: 480
    minimumWidth: 360
    maximumWidth: 720
    minimumHeight: 280
    color: "#23212b"
    visible: false

    onVisibleChanged: {
        if (!visible)
            searchField.focus = false;
    }

    // The label of a manufacturer's section.
    component SectionLabel: Rectangle {
        property string section

        width: parent ? parent.width : 0
        height: 28
        color: "#464352"

        Text {
            anchors.fill: parent
            anchors.leftMargin: 15
            anchors.rightMargin: 15
            text: parent.section
            color: "#E5E4EB"
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.family: Fonts.robotoBold.font.family
            font.bold: true
            font.pointSize: Fonts.portableFontPointSize(14)
        }
    }
    component RowText: Text {
        color: "#6F6C7B"
        elide: Text.ElideRight
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }

    AudioPluginListViewModel {
        id: pluginList

        project: Project
    }

    Item {
        objectName: "pluginListArea"
        anchors.fill: parent
        visible: !pluginList.isEmpty

        Item {
            id: searchBox

            objectName: "searchBox"
            width: parent.width
            height: 48

            TextField {
                id: searchField

                objectName: "searchField"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 15
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                height: 30
                color: "#E5E4EB"
                selectionColor: "#54cd7a"
                placeholderText: qsTr("Filter Plugins by Name")
                placeholderTextColor: "#6f6c7b"
                verticalAlignment: TextInput.AlignVCenter
                font.family: Fonts.roboto.font.family
                font.pointSize: Fonts.portableFontPointSize(13)

                background: Rectangle {
                    color: "#18171c"

                    DecoratedBorders {}
                }

                onTextChanged: pluginList.updateFilterTerms(text)
                onActiveFocusChanged: {
                    if (activeFocus)
                        selectAll();
                    else
                        deselect();
                }
                onEditingFinished: focus = false
                Keys.onEscapePressed: focus = false
            }
            Separator {
                attachedPosition: Separator.BOTTOM
            }
        }
        ListView {
            id: pluginListView

            // The manufacturer whose rows are at the top of the list, and how far the next
            // section's label pushes that manufacturer's label up.
            property string currentSection: ""
            property real currentSectionPush: 0

            // A row announces its click through its attached ListView.view, which the linter can
            // follow (an id of the document, seen from inside the delegate, it cannot).
            signal rowChosen(string effectId)

            // The row at the content position y, or null (untyped: a row's own properties).
            function rowAt(y: real): var {
                return itemAt(0, y);
            }
            function followCurrentSection() {
                const top = rowAt(contentY);
                currentSection = top === null ? "" : top.manufacturer;
                const under = rowAt(contentY + 28);
                currentSectionPush = under !== null && under !== top && under.startsSection ? Math.min(0, under.y - contentY - 28) : 0;
            }

            objectName: "pluginListView"
            anchors.top: searchBox.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: pluginList

            // Sections by manufacturer, compared as exact strings. The rows draw their section's
            // label themselves: the list's own section labels take names that differ only in
            // case ("Acme", "acme") for one section.
            section.property: "manufacturer"
            section.criteria: ViewSection.FullString

            ScrollBar.vertical: verticalBar

            onRowChosen: effectId => root.effectSelected(effectId)
            onContentYChanged: followCurrentSection()
            onCountChanged: followCurrentSection()

            delegate: Item {
                id: row

                required property int index
                required property var model
                required property string name
                required property string version
                required property string manufacturer
                required property string category
                required property string format
                readonly property bool startsSection: index === 0 || row.ListView.section !== row.ListView.previousSection

                objectName: "pluginRow"
                width: ListView.view ? ListView.view.width : 0
                height: (startsSection ? 28 : 0) + 83

                SectionLabel {
                    objectName: "sectionLabel"
                    visible: row.startsSection
                    section: row.manufacturer
                }
                Item {
                    objectName: "rowBody"
                    y: row.startsSection ? 28 : 0
                    width: parent.width
                    height: 83

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.topMargin: 12
                        anchors.bottomMargin: 12
                        anchors.leftMargin: 15
                        anchors.rightMargin: 15
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8

                            Text {
                                objectName: "nameText"
                                text: row.name
                                color: "#E5E4EB"
                                font.family: Fonts.robotoBold.font.family
                                font.bold: true
                                font.pointSize: Fonts.portableFontPointSize(13)
                            }
                            RowText {
                                objectName: "versionText"
                                Layout.fillWidth: true
                                text: row.version
                            }
                            RowText {
                                objectName: "formatText"
                                text: row.format
                                color: row.format === "AudioUnit" ? "#AB6CCF" : row.format === "VST3" ? "#4FACC5" : "#54CD7A"
                                elide: Text.ElideNone
                            }
                        }
                        RowText {
                            objectName: "manufacturerText"
                            Layout.fillWidth: true
                            text: row.manufacturer
                        }
                        RowText {
                            objectName: "categoryText"
                            Layout.fillWidth: true
                            text: "Category: " + row.category
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: "white"
                        opacity: 0.08
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: row.ListView.view.rowChosen(row.model.id)
                    }
                }
            }
        }
        // The label of the section at the top, once its own label has scrolled away.
        Item {
            anchors.fill: pluginListView
            clip: true

            SectionLabel {
                objectName: "currentSectionLabel"
                y: pluginListView.currentSectionPush
                visible: pluginListView.contentY > 0 && section !== ""
                section: pluginListView.currentSection
            }
        }
        // Shown whenever the rows overflow the list, not only while it moves.
        ScrollBar {
            id: verticalBar

            objectName: "verticalBar"
            policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            anchors.top: pluginListView.top
            anchors.right: pluginListView.right
            anchors.bottom: pluginListView.bottom
        }
    }
    Item {
        objectName: "emptyHint"
        anchors.fill: parent
        visible: pluginList.isEmpty

        Text {
            id: emptyHintText

            objectName: "emptyHintText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -30
            width: parent.width
            height: 80
            text: Project.isPluginScanInProgress ? qsTr("Scanning plugins...") : qsTr("No plugins found.\n\nScan for supported plugins now?")
            color: "#6F6C7B"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(13)
        }
        MirelButton {
            objectName: "emptyScanButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: emptyHintText.bottom
            anchors.topMargin: 36
            width: 120
            onMouseUp: {
                if (Project.isPluginScanInProgress)
                    Project.cancelPluginScan();
                else
                    Project.scanPlugins();
            }

            Text {
                anchors.fill: parent
                text: Project.isPluginScanInProgress ? qsTr("Cancel Scan") : qsTr("Scan Plugins")
                color: "#e5e4eb"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Fonts.roboto.font.family
                font.pointSize: Fonts.portableFontPointSize(12)
            }
        }
    }
}
