/*
 * Keeps up to four page widgets for one host window and brings one of them to the front by number.
 * ShowPage first hides whatever exists, then shows the requested page, making it on first use and
 * giving it to Place for its position. A page made once is kept in its pointer, so its contents
 * survive a switch to another page.
 */
#include "ui/PXEDynWnd.h"

#include "controls/WindowMessages.h"
#include "ui/PXEBootTestDlg.h"
#include "ui/PXEScopeListDlg.h"
#include "ui/PXETroubleshootDlg.h"
#include "ui/TroubleshootSummary.h"

CPXEDynWnd::CPXEDynWnd(QObject* mainWindow, TroubleshootHost& troubleshootHost,
                       const Diagnostics::DiagnosticStore& store, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow), troubleshootHost_(troubleshootHost), store_(store) {
    setObjectName(QStringLiteral("CPXEDynWnd"));
    setCursor(Qt::ArrowCursor);
}

// The pages are children of the host and go with it; none of them uses another.
CPXEDynWnd::~CPXEDynWnd() = default;

void CPXEDynWnd::Place(QWidget* page) {
    const int left = width() / 2 - page->width() / 2;
    page->setGeometry(left, 0, width(), height());
    page->raise();
    page->show();
}

// A page that already exists is only shown again: Place runs once per page, right after its
// creation, so a later ShowPage does not set its geometry anew.
void CPXEDynWnd::ShowPage(int index) {
    for (QWidget* page : std::initializer_list<QWidget*>{troubleshoot_, summary_, bootTest_})
        if (page != nullptr) page->hide();
    if (scopeList_ != nullptr) scopeList_->hide();
    switch (index) {
        case static_cast<int>(PageIndex::ScopeList):
            if (scopeList_ != nullptr) {
                scopeList_->show();
                return;
            }
            scopeList_ = new CPXEScopeListDlg(mainWindow_, this);
            Place(scopeList_);
            return;
        case static_cast<int>(PageIndex::Troubleshoot):
            if (troubleshoot_ != nullptr) {
                troubleshoot_->show();
                return;
            }
            troubleshoot_ = new CPXETroubleshootDlg(mainWindow_, &troubleshootHost_, this);
            Place(troubleshoot_);
            return;
        case static_cast<int>(PageIndex::Summary):
            if (summary_ != nullptr) {
                summary_->show();
                return;
            }
            summary_ = new CTroubleshootSummary(mainWindow_, store_, this);
            Place(summary_);
            return;
        case static_cast<int>(PageIndex::BootTest):
            if (bootTest_ != nullptr) {
                bootTest_->show();
                return;
            }
            // The other pages are already hidden here, so without ports the host is left with no
            // page showing.
            if (bootTestPorts_ == nullptr) return;
            bootTest_ = new CPXEBootTestDlg(mainWindow_, *bootTestPorts_, this);
            Place(bootTest_);
            return;
        default:
            return;
    }
}

bool CPXEDynWnd::event(QEvent* event) {
    // The login message is consumed with result 0 instead of going on to QWidget. The cast relies
    // on this event type being sent as a PxeMessageEvent.
    if (event->type() == static_cast<QEvent::Type>(WM_PXE_LOGIN)) {
        static_cast<Controls::PxeMessageEvent*>(event)->setResult(0);
        return true;
    }
    return QWidget::event(event);
}
