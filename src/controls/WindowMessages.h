#pragma once
// The window messages the pages and the main window exchange, as Qt events.
//
// Every message keeps its Windows number as its event type, so a log line or a
// trace shows the same number everywhere. A message that the Windows program
// "sent" is delivered synchronously (SendPxeMessage: the receiver has handled it
// when the call returns, and its result comes back); a "posted" one goes through
// the receiver thread's event queue (PostPxeMessage: the call returns at once).

#include <QEvent>
#include <QObject>
#include <QString>
#include <cstdint>

/// Event types of the tool's own window messages (WM_USER + n on Windows).
enum PxeMessage : int {
    WM_PXE_LOGIN = 1124,
    WM_PXE_SHOW_SCOPE_LIST = 1140,
    WM_PXE_SHOW_SUMMARY = 1141,
    WM_PXE_SCOPES_READY = 1142,
    WM_PXE_GRID_LINK_CLICK = 1143,
    WM_PXE_CONNECT_DONE = 1144,
    WM_PXE_STATUS = 1145,
    WM_PXE_SHOW_TROUBLESHOOT = 1146,
    WM_PXE_GRID_CLICK = 1147,
    WM_PXE_SET_OFFICE_TEXT = 1148,
    /// Troubleshoot and scope list pages, posted: link "Test PXE Boot". Shows the PXE boot test page.
    WM_PXE_SHOW_BOOT_TEST = 1149,
};

/// What WM_PXE_STATUS asks the main window to show (its wParam).
enum class StatusKind : int { Success = 1, Error = 2, Warning = 3, Hide = 6 };

namespace Controls {

/// One window message: its number, its two parameters, an optional text (the
/// messages whose parameter is a string carry it here instead of a pointer) and
/// the handler's result.
class PxeMessageEvent : public QEvent {
public:
    PxeMessageEvent(PxeMessage message, std::intptr_t wParam, std::intptr_t lParam, QString text = {});

    PxeMessage message() const { return static_cast<PxeMessage>(type()); }
    std::intptr_t wParam() const { return wParam_; }
    std::intptr_t lParam() const { return lParam_; }
    const QString& text() const { return text_; }

    /// The handler's answer (the LRESULT of the Windows program); 0 unless set.
    std::intptr_t result() const { return result_; }
    void setResult(std::intptr_t result) { result_ = result; }

    /// True when the event type is one of the messages above.
    static bool IsPxeMessage(QEvent::Type type);

private:
    std::intptr_t wParam_;
    std::intptr_t lParam_;
    QString text_;
    std::intptr_t result_ = 0;
};

/// Delivers the message to the receiver now and returns the handler's result
/// (0 when the receiver is null or does not handle it). UI thread only.
std::intptr_t SendPxeMessage(QObject* receiver, PxeMessage message, std::intptr_t wParam = 0, std::intptr_t lParam = 0,
                             const QString& text = {});

/// Queues the message for the receiver's thread and returns at once; false when the
/// receiver is null. Safe from any thread (the login worker posts its result).
bool PostPxeMessage(QObject* receiver, PxeMessage message, std::intptr_t wParam = 0, std::intptr_t lParam = 0,
                    const QString& text = {});

}  // namespace Controls
