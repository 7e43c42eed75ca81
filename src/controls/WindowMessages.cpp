/*
 * Carries the window messages as Qt events, either delivered at once with a result or queued for
 * the receiver's thread.
 */
#include "controls/WindowMessages.h"

#include <QCoreApplication>

namespace Controls {

PxeMessageEvent::PxeMessageEvent(PxeMessage message, std::intptr_t wParam, std::intptr_t lParam, QString text)
    : QEvent(static_cast<QEvent::Type>(message)), wParam_(wParam), lParam_(lParam), text_(std::move(text)) {}

bool PxeMessageEvent::IsPxeMessage(QEvent::Type type) {
    const int number = static_cast<int>(type);
    // The numbers have a gap, so 1130 is refused; a message added after 1149 needs this upper
    // bound moved.
    return number == WM_PXE_LOGIN || (number >= WM_PXE_SHOW_SCOPE_LIST && number <= WM_PXE_SHOW_BOOT_TEST);
}

std::intptr_t SendPxeMessage(QObject* receiver, PxeMessage message, std::intptr_t wParam, std::intptr_t lParam,
                             const QString& text) {
    if (receiver == nullptr) return 0;
    // sendEvent does not take ownership, so the event can live on the stack and its result is
    // still readable after the call.
    PxeMessageEvent event(message, wParam, lParam, text);
    QCoreApplication::sendEvent(receiver, &event);
    return event.result();
}

bool PostPxeMessage(QObject* receiver, PxeMessage message, std::intptr_t wParam, std::intptr_t lParam,
                    const QString& text) {
    if (receiver == nullptr) return false;
    // The queue takes ownership of the event.
    QCoreApplication::postEvent(receiver, new PxeMessageEvent(message, wParam, lParam, text));
    return true;
}

}  // namespace Controls
