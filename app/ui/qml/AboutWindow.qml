import QtQuick
import "Controls"
import "Fonts"
import "Links.js" as Links
import Tarnu.ViewModels

// The program's name, version and build, the licences of what it is made from, the releases
// page, the community pages, the credit and the copyright. Created hidden with the main window;
// closing it only hides it.
CustomWindow {
    id: root

    component ButtonLabel: Text {
        anchors.centerIn: parent
        color: "#e5e4eb"
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }
    component LinkText: Text {
        id: link

        required property string address

        color: "#54cd7a"
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: Project.openUrlInBrowser(link.address)
        }
    }

    width: 360
    height: 380
    minimumWidth: 360
    maximumWidth: 360
    minimumHeight: 380
    maximumHeight: 380
    title: "About Corvane"
    visible: false
    color: "#1f1d26"

    // The view model's fixed texts are read once: they never change while the program runs.
    Component.onCompleted: {
        versionText.text = "Version " + Project.getAppVersion() + " (" + Project.getAppBuild() + ")";
        copyrightText.text = Project.getCopyright();
    }

    Column {
        anchors.fill: parent
        padding: 20
        spacing: 10

        Image {
            objectName: "appIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 128
            height: 128
            sourceSize.width: 256
            sourceSize.height: 256
            source: "Images/about-app-icon.png"
            smooth: true
            // Not kept in the shared pixmap cache, whose textures outlive their windows.
            cache: false
        }
        Text {
            objectName: "nameText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Corvane"
            color: "#e5e4eb"
            font.family: Fonts.robotoBold.font.family
            font.bold: true
            font.pointSize: Fonts.portableFontPointSize(14)
        }
        TextEdit {
            id: versionText

            objectName: "versionText"
            anchors.horizontalCenter: parent.horizontalCenter
            readOnly: true
            selectByMouse: true
            color: "#acaab3"
            selectionColor: "#329a53"
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(12)
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            MirelButton {
                objectName: "acknowledgementsButton"
                width: acknowledgementsLabel.implicitWidth + 28
                height: 28
                onMouseUp: Project.showOpenSourceLicenses()

                ButtonLabel {
                    id: acknowledgementsLabel

                    text: "Acknowledgements"
                }
            }
            MirelButton {
                objectName: "checkForUpdatesButton"
                width: updatesLabel.implicitWidth + 28
                height: 28
                backgroundColor: "#329a53"
                onMouseUp: Project.openUrlInBrowser(Links.releasesPage)

                ButtonLabel {
                    id: updatesLabel

                    text: "Check for Updates"
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            LinkText {
                objectName: "communityLink"
                text: Links.communityText
                address: Links.communityPage
            }
            LinkText {
                objectName: "feedbackLink"
                text: Links.feedbackText
                address: Links.feedbackPage
            }
        }
        Text {
            objectName: "creditText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Links.creditText
            color: "#acaab3"
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(12)
        }
        Text {
            id: copyrightText

            objectName: "copyrightText"
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#6f6c7b"
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(10)
        }
    }
}
