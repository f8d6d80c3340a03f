#pragma once

#include <QStringList>
#include <optional>

namespace sollerin {

class Bundle;

// The only answer of the meeting bridge's probe that means the expected offline kit is present.
inline const QString sdkVersion = QStringLiteral("7.2.6.90625");

// A session code is twelve upper-case hexadecimal digits.
bool isSessionCode(const QString& text);

// What the command line and the bundle decide, once, before any window exists.
struct LaunchSettings {
    LaunchSettings(QStringList arguments, const Bundle& bundle);

    static const QStringList roomChecks;
    static const QStringList voiceSetupFlags;

    // Whether the command line is this one option and nothing else.
    bool isExactly(const QString& option) const { return args.size() == 1 && args.first() == option; }
    // A file of the local runtime.
    QString runtimeFile(const QString& relativePath) const { return root + '/' + relativePath; }

    QStringList args;
    bool embeddedRuntime;
    bool practiceOnly;

    QString root;
    QString entry;
    QString rehearsal;
    QString sdkHelper;
    std::optional<QString> nodePath;

    bool personalPresentation;
    bool backgroundLaunch;
    bool checkingRoom;

    bool testingVoiceSetup;
    bool testingMeetingUI;
    bool testingRecordingUI;
    bool testingConversationUI;
    bool testingListenUI;
    bool testingListenStatusUI;
    bool testingExcerptUI;
    bool testingLongSDKUI;
    bool testingSDKUI;
    bool testingUI;
    bool testingLiveUI;
    bool offscreen;

    bool nativeListen;
    bool nativeMeeting;
    bool presentingSound;
    bool explicitPracticeLimit;
    bool sdkConversation;
};

// The settings of this process. Until the entry has fixed them, they are those of an empty command line.
const LaunchSettings& launchSettings();
void fixLaunchSettings(LaunchSettings settings);

} // namespace sollerin
