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
        for (auto& step : steps_) step->Stop();
    }

    /// Runs act on the next modal T to show; the returned flag tells whether it ran.
    template <class T>
    std::shared_ptr<bool> When(std::function<void(T*)> act) {
        auto ran = std::make_shared<bool>(false);
        auto step = std::make_shared<Step>(&T::staticMetaObject);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Step* raw = step.get();
        QObject::connect(&raw->timer, &QTimer::timeout, [raw, act, ran, deadline] {
            auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            if (modal != nullptr && modal->isVisible()) {
                raw->Stop();
                *ran = true;
                act(modal);
            } else if (std::chrono::steady_clock::now() > deadline) {
                raw->Stop();
            }
        });
        raw->timer.start();
        steps_.push_back(step);
        return ran;
    }

    /// Whether a step of some script still waits for a modal widget like this one: the
    /// watcher of unexpected message boxes leaves such a widget to it.
    static bool Awaits(const QWidget* modal) {
        for (const QMetaObject* type : Waiting())
            if (modal->metaObject()->inherits(type)) return true;
        return false;
    }

private:
    /// One step: its poll timer, and its place among the steps that wait.
    struct Step {
        explicit Step(const QMetaObject* type) : type(type) {
            timer.setInterval(10);
            Waiting().push_back(type);
        }
        ~Step() { Stop(); }
        void Stop() {
            timer.stop();
            if (!waiting) return;
            waiting = false;
            auto& all = Waiting();
            for (auto it = all.begin(); it != all.end(); ++it) {
                if (*it != type) continue;
                all.erase(it);
                break;
            }
        }
        const QMetaObject* type;
        QTimer timer;
        bool waiting = true;
    };
    static std::vector<const QMetaObject*>& Waiting() {
        static std::vector<const QMetaObject*> waiting;
        return waiting;
    }

    std::vector<std::shared_ptr<Step>> steps_;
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
