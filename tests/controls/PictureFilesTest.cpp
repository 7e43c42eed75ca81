/*
 * Covers two helpers of the controls: looking up and reading picture files relative to the working
 * directory, and passing numbered window messages through Qt events. The file tests build a small
 * folder tree in a temporary working directory. The message tests use a recorder that keeps what
 * it received and answers with a sum, so that both delivery and the returned result can be
 * checked.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "ControlsTestSupport.h"
#include "controls/PictureFiles.h"
#include "controls/WindowMessages.h"

namespace {

using Controls::FindPictureFile;
using Controls::ReadPictureFile;
using ControlsTest::ScopedWorkingDir;

TEST(PictureFiles, NamesMatchIgnoringCaseWithEitherSeparator) {
    ScopedWorkingDir dir;
    dir.WriteSolidPicture("Images/alert_orange.png", {4, 4}, Qt::red);
    for (const wchar_t* name : {L"Images\\alert_orange.png", L"Images\\alert_Orange.png", L"images/ALERT_ORANGE.PNG",
                                L"Images/alert_orange.png"}) {
        const auto found = FindPictureFile(name);
        ASSERT_TRUE(found.has_value()) << Tessaly::ToUtf8(name);
        // The path carries the name as stored on disk, not the spelling asked for; a file system
        // that respects case could not open it otherwise.
        EXPECT_EQ(found->filename(), "alert_orange.png");
        EXPECT_TRUE(ReadPictureFile(name).has_value());
    }
}

TEST(PictureFiles, MissingOrEmptyFilesGiveNothing) {
    ScopedWorkingDir dir;
    TestSupport::TempDir unused;
    std::filesystem::create_directories(dir.path() / "Images");
    std::ofstream(dir.path() / "Images" / "empty.png").close();
    EXPECT_FALSE(FindPictureFile(L"Images\\missing.png").has_value());
    // A missing folder gives an empty result just like a missing file.
    EXPECT_FALSE(FindPictureFile(L"Nowhere\\missing.png").has_value());
    EXPECT_FALSE(FindPictureFile(L"").has_value());
    EXPECT_FALSE(FindPictureFile(L"Images").has_value()) << "a folder is no picture";
    // Finding only needs the file to exist, while reading also needs content, so a file of 0 bytes
    // is found but not read.
    EXPECT_TRUE(FindPictureFile(L"Images\\empty.png").has_value());
    EXPECT_FALSE(ReadPictureFile(L"Images\\empty.png").has_value());
}

// Records the window messages it receives and answers with wParam + lParam.
class MessageRecorder : public QObject {
public:
    std::vector<std::tuple<int, std::intptr_t, std::intptr_t, QString>> received;

protected:
    bool event(QEvent* event) override {
        // The type check has to come before the cast, which is unchecked. Other events go on to
        // QObject.
        if (!Controls::PxeMessageEvent::IsPxeMessage(event->type())) return QObject::event(event);
        auto* message = static_cast<Controls::PxeMessageEvent*>(event);
        received.emplace_back(message->message(), message->wParam(), message->lParam(), message->text());
        // The result travels back inside the event, which is how SendPxeMessage can return it.
        message->setResult(message->wParam() + message->lParam());
        return true;
    }
};

TEST(WindowMessages, NumbersAreTheWindowsMessageNumbers) {
    EXPECT_EQ(WM_PXE_LOGIN, 1124);
    const int numbers[] = {WM_PXE_SHOW_SCOPE_LIST,   WM_PXE_SHOW_SUMMARY, WM_PXE_SCOPES_READY,
                           WM_PXE_GRID_LINK_CLICK,   WM_PXE_CONNECT_DONE, WM_PXE_STATUS,
                           WM_PXE_SHOW_TROUBLESHOOT, WM_PXE_GRID_CLICK,   WM_PXE_SET_OFFICE_TEXT};
    // The array is listed in numeric order, so its last entry, index 8, must be 1148.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(numbers[i], 1140 + i);
    // The message number doubles as the Qt event type. 1139 and 1150 lie just outside the accepted
    // range, 1149 is its last number.
    EXPECT_FALSE(Controls::PxeMessageEvent::IsPxeMessage(static_cast<QEvent::Type>(1139)));
    EXPECT_EQ(WM_PXE_SHOW_BOOT_TEST, 1149);
    EXPECT_TRUE(Controls::PxeMessageEvent::IsPxeMessage(static_cast<QEvent::Type>(1149)));
    EXPECT_FALSE(Controls::PxeMessageEvent::IsPxeMessage(static_cast<QEvent::Type>(1150)));
}

TEST(WindowMessages, SentIsHandledBeforeReturningPostedWaitsForTheQueue) {
    MessageRecorder receiver;
    // The recorder answers 2 + 5 = 7.
    EXPECT_EQ(Controls::SendPxeMessage(&receiver, WM_PXE_STATUS, 2, 5, QStringLiteral("Input Missing.")), 7);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(std::get<0>(receiver.received[0]), WM_PXE_STATUS);
    EXPECT_EQ(std::get<3>(receiver.received[0]), QStringLiteral("Input Missing."));

    EXPECT_TRUE(Controls::PostPxeMessage(&receiver, WM_PXE_CONNECT_DONE, 53));
    EXPECT_EQ(receiver.received.size(), 1u) << "a posted message waits for the event loop";
    // Delivers what is queued for this receiver without running an event loop.
    QCoreApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.received.size(), 2u);
    EXPECT_EQ(std::get<0>(receiver.received[1]), WM_PXE_CONNECT_DONE);
    EXPECT_EQ(std::get<1>(receiver.received[1]), 53);

    // Without a receiver a send yields 0 and a post reports failure.
    EXPECT_EQ(Controls::SendPxeMessage(nullptr, WM_PXE_LOGIN), 0);
    EXPECT_FALSE(Controls::PostPxeMessage(nullptr, WM_PXE_LOGIN));
}

}  // namespace
