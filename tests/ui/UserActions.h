#pragma once
// What a user does that QTest alone does not: answering a modal window from inside its
// own event loop, and typing into whichever box has the focus.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace UiTest {

/// Each step waits (polling the event loop) for a visible modal widget of its type and
/// then runs once with it. Steps that never ran are stopped when the script is destroyed.
class ModalScript {
public:
    ModalScript() = default;
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ~ModalScript() {
        for (auto& timer : timers_)
            if (timer) timer->stop();
    }

    /// Runs act on the next modal T to show; the returned flag tells whether it ran.
    template <class T>
    std::shared_ptr<bool> When(std::function<void(T*)> act) {
        auto ran = std::make_shared<bool>(false);
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(10);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        QTimer* raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, [raw, act, ran, deadline] {
            auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            if (modal != nullptr && modal->isVisible()) {
                raw->stop();
                *ran = true;
                act(modal);
            } else if (std::chrono::steady_clock::now() > deadline) {
                raw->stop();
            }
        });
        timer->start();
        timers_.push_back(timer);
        return ran;
    }

private:
    std::vector<std::shared_ptr<QTimer>> timers_;
};

/// Types the text key by key into the focus widget of window as it changes (a box may
/// hand the focus on while typing).
inline void TypeAtFocus(QWidget* window, const QString& text) {
    for (const QChar ch : text) {
        QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
        QTest::keyClick(target, ch.toLatin1());
    }
}

}  // namespace UiTest
