#pragma once
// The PXE server summary page (template 107): a category list on the left, and for
// the selected category a banner with the verdict and a grid with the details the
// check collected. Every selection reads the troubleshoot page's store as it is.

#include <QPixmap>
#include <QWidget>
#include <string>

#include "diagnostics/DiagnosticResult.h"
#include "ui/DialogLayout.h"

class CGridListCtrlEx;
class CJpegFrame;
class CPXETroubleshootDlg;
class ListboxEx;

class CTroubleshootSummary : public QWidget {
    Q_OBJECT
public:
    static const Ui::DialogTemplate& Template();

    /// mainWindow gets the navigation messages; troubleshootPage owns the store read here
    /// (may be null).
    CTroubleshootSummary(QObject* mainWindow, CPXETroubleshootDlg* troubleshootPage, QWidget* parent = nullptr);
    ~CTroubleshootSummary() override;

    /// Rebuilds the banner and the grid for the category selected in the list.
    void ShowCategoryDetails();

    /// Selects a category from code; the page's selection handling does not run by itself.
    void SelectCategory(int index);

    /// Sets the banner's box and text for a verdict kind.
    void SetResultBanner(Diagnostics::VerdictKind kind, const std::wstring& text);

    CGridListCtrlEx* DetailsGrid() const { return grid_; }
    ListboxEx* CategoryList() const { return categories_; }
    CJpegFrame* Banner() const { return banner_; }
    QWidget* Control(int id) const { return controls_.Item(id); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FillGrid(const std::vector<std::pair<std::wstring, int>>& columns,
                  const std::vector<std::vector<std::wstring>>& rows);
    void GoHome();

    QObject* mainWindow_;
    CPXETroubleshootDlg* troubleshootPage_;
    Ui::DialogControls controls_;
    QPixmap background_;
    CGridListCtrlEx* grid_ = nullptr;
    ListboxEx* categories_ = nullptr;
    CJpegFrame* banner_ = nullptr;
};
