/*
 * Provides the panel, the scripted chat client and the waiting helpers that the desktop tests of a
 * session build on. A test calls make, then pairs to get to the ready phase, and uses reaches for
 * each later step. make replaces session and chat together so that both carry the same code, while
 * the panel and endReasons stay the same for the whole test.
 */
#pragma once

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "platform/core/Folders.h"
#include "platform/system/Permissions.h"
#include "platform/ui/Kit.h"
#include "tests/support/chat/ScriptChat.h"
#include "tests/support/main/Testing.h"

namespace sollerin {

// A panel in a window, and one session at a time on it.
class SessionFixture : public testing::Test {
protected:
    using Phase = VoicePhase;

    SessionFixture()
    {
        // Wipes what an earlier test stored, such as a denied microphone.
        Defaults::standard().removeAll();
        storePermission(Permission::microphone, PermissionStatus::authorized);
    }

    // Reads presentation, so that has to be set before. The earlier session is released only once
    // the new one exists; a test that needs it gone first resets session itself.
    void make(PracticeInput input = PracticeInput::paired)
    {
        session = LiveVoice::create({.code = LiveVoice::drawCode(),
                                     .panel = {state, message, detail, primary, stop, [this] { session.reset(); }},
                                     .presentation = presentation,
                                     .turnLimit = 30,
                                     .practice = input});
        session->selectedVoice = voiceOf(LocalHost::divu);
        session->onPersonalEnd = [this](Diagnostics::Reason reason) { endReasons.push_back(reason); };
        chat = {launchSettings().runtimeFile("pairing/native-codex.mjs"), session->code};
    }

    // A finished session also ends the wait, so a failure shows its message at once and not after
    // the time limit. The phase is then compared again, because either of the two may have ended
    // the wait.
    testing::AssertionResult reaches(Phase phase)
    {
        if (waitUntil([&] { return isOneOf(session->phase(), phase, Phase::finished); }) && session->phase() == phase)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << state->text().toStdString() << ": " << message->text().toStdString();
    }

    testing::AssertionResult pairs()
    {
        session->start();
        if (const auto opened = reaches(Phase::pairing); !opened)
            return opened;
        // The answer is awaited but not judged: a refused client shows in the ready phase not
        // being reached.
        chat.run("connect").answer();
        return reaches(Phase::ready);
    }

    bool folderGoes() const
    {
        // Takes the code from chat, so it also works after session has been reset.
        return waitUntil([&] { return !QFileInfo::exists(folders::caches() + "/sollerin-live-" + chat.code); });
    }

    ui::Alert* sheet() const { return static_cast<ui::Alert*>(ui::attachedSheet(&window)); }

    ui::Window window{"Session", {500, 300}};
    ui::Label* const state = window.add(new ui::Label, {10, 250, 480, 30});
    ui::Label* const message = window.add(new ui::Label, {10, 170, 480, 70});
    ui::Label* const detail = window.add(new ui::Label, {10, 90, 480, 70});
    ui::Button* const primary = window.add(new ui::Button, {10, 10, 230, 40});
    ui::Button* const stop = window.add(new ui::Button, {260, 10, 230, 40});
    std::vector<Diagnostics::Reason> endReasons;
    bool presentation = false;
    ScriptChat chat;
    // Declared last and so destroyed first, while the panel and endReasons, which its callbacks
    // use, still exist.
    std::shared_ptr<LiveVoice> session;
};

} // namespace sollerin
