#pragma once
// The timeline of one watched PXE client: every step the watch saw on the wire, one row
// each, in a modal dialog over the PXE boot test page.

#include <QDialog>
#include <QPixmap>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/BootReportRows.h"

class CGridListCtrlEx;

class CBootTimelineDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IDC_TITLE = 1077, IDC_CLOSE = 1078, IDC_CLIENT = 1081, IDC_EVENTS = 1085, IDC_OK = 1048 };
    enum Column { TimeColumn = 1, EventColumn, FromColumn, ToColumn, DetailColumn };

    /// client names the client and its verdict; events are its timeline, oldest first.
    CBootTimelineDlg(const std::wstring& client, const std::vector<Diagnostics::WatchEventRow>& events,
                     QWidget* parent = nullptr);
    ~CBootTimelineDlg() override;

    QWidget* Control(int id) const;
    CGridListCtrlEx* Events() const { return events_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::map<int, QWidget*> controls_;
    CGridListCtrlEx* events_ = nullptr;
    QPixmap background_;
    std::optional<QPoint> dragOffset_;
};
