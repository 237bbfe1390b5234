import QtQuick
import QtQuick.Controls
import Quorvane

// The sign-in page: e-mail and password, or a Google account through the
// browser. Behaviour lives in LoginScreenState; a successful sign-in pops the
// page with its result set.
Rectangle {
    id: screen
    objectName: "loginScreen"
    color: AppColors.background

    readonly property LoginScreenState loginState: login
    readonly property bool result: login.result

    LoginScreenState {
        id: login
        view: screen
        email: emailField.text
        password: passwordField.text
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(parent.width - 48, 576)
            x: (parent.width - width) / 2
            y: 24
            spacing: 0

            Tactile {
                objectName: "loginBack"
                width: 40
                height: 40
                pressedScale: 0.9
                tap: function () { login.back() }
                Accessible.role: Accessible.Button
                Accessible.name: "Back"
                Rectangle {
                    width: 40
                    height: 40
                    radius: 20
                    color: AppColors.surface
                    border.width: 1
                    border.color: AppColors.outline
                    AppIcon {
                        anchors.centerIn: parent
                        icon: [["path", {d: "M15 18L9 12L15 6", stroke: "currentColor"}]]
                        size: 18
                        strokeWidth: 1.8
                        color: AppColors.text
                    }
                }
            }
            Item { width: 1; height: 28 }
            Text {
                text: "Sign in"
                color: AppColors.text
                font: AppTypography.headStyle(28, {weight: 600, letterSpacing: -0.6}).font
            }
            Item { width: 1; height: 10 }
            Text {
                width: column.width
                wrapMode: Text.WordWrap
                text: "Use the same account as the website. Your ratings, lists and watch history come with you."
                color: AppColors.muted
                font: AppTypography.proseStyle(AppColors.muted, 14).font
                lineHeight: 1.5
            }
            Item { width: 1; height: 28 }
            LoginField {
                id: emailField
                objectName: "loginEmail"
                width: column.width
                hint: "Email"
                enabled: !login.busy
                nextField: passwordField.input
                icon: [["rect", {x: "3", y: "5", width: "18", height: "14", rx: "2.5", stroke: "currentColor"}],
                       ["path", {d: "M3.5 6.5L12 13L20.5 6.5", stroke: "currentColor"}]]
                input.inputMethodHints: Qt.ImhEmailCharactersOnly
            }
            Item { width: 1; height: 12 }
            LoginField {
                id: passwordField
                objectName: "loginPassword"
                width: column.width
                hint: "Password"
                enabled: !login.busy
                obscure: login.obscure
                submits: true
                onSubmitted: login.submit()
                icon: [["rect", {x: "5", y: "11", width: "14", height: "10", rx: "2", stroke: "currentColor"}],
                       ["path", {d: "M8 11V7.5A4 4 0 0 1 16 7.5V11", stroke: "currentColor"}]]

                Tactile {
                    objectName: "loginReveal"
                    width: 18
                    height: 18
                    pressedScale: 0.9
                    tap: function () { login.toggleObscure() }
                    Accessible.role: Accessible.Button
                    Accessible.name: login.obscure ? "Show password" : "Hide password"
                    AppIcon {
                        objectName: login.obscure ? "eyeOpen" : "eyeClosed"
                        size: 18
                        strokeWidth: 1.8
                        color: AppColors.muted
                        icon: login.obscure
                              ? "eye"
                              : [["path", {d: "M3 10C5.5 13.5 8.5 15 12 15C15.5 15 18.5 13.5 21 10", stroke: "currentColor"}],
                                 ["path", {d: "M12 15V18M6.5 13.5L5 16M17.5 13.5L19 16", stroke: "currentColor"}]]
                    }
                }
            }
            Item { width: 1; height: login.errorText.length > 0 ? 14 : 0 }
            Row {
                objectName: "loginError"
                visible: login.errorText.length > 0
                width: column.width
                spacing: 8
                AppIcon {
                    icon: "warning"
                    size: 15
                    strokeWidth: 2.0
                    color: AppColors.danger
                }
                Text {
                    objectName: "loginErrorText"
                    width: column.width - 23
                    wrapMode: Text.WordWrap
                    text: login.errorText
                    color: AppColors.danger
                    font: AppTypography.proseStyle(AppColors.muted, 13).font
                    lineHeight: 1.4
                }
            }
            Item { width: 1; height: 22 }
            Tactile {
                objectName: "loginSubmit"
                width: column.width
                height: 52
                tap: login.busy ? null : function () { login.submit() }
                Accessible.role: Accessible.Button
                Accessible.name: "Sign in"
                Rectangle {
                    width: column.width
                    height: 52
                    radius: 26
                    color: AppColors.alpha(AppColors.accent, login.busy ? 0.6 : 1.0)
                    Behavior on color { ColorAnimation { duration: 160 } }
                    BusySpinner {
                        anchors.centerIn: parent
                        visible: login.busy
                        size: 20
                        strokeWidth: 2
                        color: AppColors.background
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: !login.busy
                        text: "Sign in"
                        color: AppColors.background
                        font: AppTypography.headStyle(15, {weight: 600, letterSpacing: 0}).font
                    }
                }
            }
            Item { width: 1; height: 18 }
            Row {
                width: column.width
                Rectangle { width: (column.width - orText.width) / 2; height: 1; color: AppColors.outline; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    id: orText
                    leftPadding: 12
                    rightPadding: 12
                    text: "or"
                    color: AppColors.muted
                    font: AppTypography.proseStyle(AppColors.muted, 12.5).font
                }
                Rectangle { width: (column.width - orText.width) / 2; height: 1; color: AppColors.outline; anchors.verticalCenter: parent.verticalCenter }
            }
            Item { width: 1; height: 18 }
            Tactile {
                objectName: "loginGoogle"
                width: column.width
                height: 52
                tap: login.busy ? null : function () { login.google() }
                Accessible.role: Accessible.Button
                Accessible.name: "Continue with Google"
                Rectangle {
                    width: column.width
                    height: 52
                    radius: 26
                    color: AppColors.surface
                    border.width: 1
                    border.color: AppColors.outline
                    Row {
                        anchors.centerIn: parent
                        spacing: 10
                        BusySpinner {
                            visible: login.busy
                            anchors.verticalCenter: parent.verticalCenter
                            size: 16
                            strokeWidth: 2
                            color: AppColors.muted
                        }
                        GoogleMark {
                            visible: !login.busy
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: login.busy ? "Signing you in…" : "Continue with Google"
                            color: login.busy ? AppColors.muted : AppColors.text
                            font: AppTypography.headStyle(15, {weight: 600, letterSpacing: 0}).font
                        }
                    }
                }
            }
            Item { width: 1; height: 22 }
            Text {
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: login.signUpNote
                color: AppColors.alpha(AppColors.muted, 0.8)
                font: AppTypography.proseStyle(AppColors.muted, 12.5).font
                lineHeight: 1.5
            }
        }
    }
}
