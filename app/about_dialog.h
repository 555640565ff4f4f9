#pragma once

#include <QDialog>
#include <QIcon>

namespace fenrik {

// The About box, dialog template 100; no behaviour of its own.
class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(const QIcon& icon, QWidget* parent = nullptr);
};

}  // namespace fenrik
