#pragma once
// The choice dialog of the backup command: which record file (or all of them) and how ("Backup"
// copies, "AVI Backup" converts). Title bar without close box. User-interface thread only.

#include <QDialog>
#include <QString>
#include <vector>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace zeb {

class CBackupDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kGroupBox = 857;
    static constexpr int kComboBox = 855;
    static constexpr int kBackupButton = 856;
    static constexpr int kAviBackupButton = 5;
    static constexpr int kCancelButton = 2;

    // `recordPaths`: the record list's full paths in list order. Without `aviAvailable` the
    // "AVI Backup" button is disabled.
    CBackupDlg(QWidget* parent, const std::vector<QString>& recordPaths, bool aviAvailable = true);

    // After an OK result: the chosen file's full path, empty for "All Files...".
    QString m_selected_path;
    // After an OK result: 1 when "AVI Backup" closed the dialog, 0 for "Backup".
    int m_avi = 0;

    QComboBox* combo() const { return m_combo; }

  public slots:
    void reject() override;  // Cancel, Escape

  private:
    void OnAction(int avi);
    QPushButton* AddButton(int id, const QString& text, const QRect& units);

    QGroupBox* m_group = nullptr;
    QComboBox* m_combo = nullptr;
};

}  // namespace zeb
