#pragma once

#include <QDialog>

#include "batch/register_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace fenrik {

// Peg-hole registration's settings, from the main dialog's context menu: whether to register,
// the punch's layout, the edge, where the reference hole goes, the resolution of sheets that state
// none and what a sheet whose holes cannot be had becomes. OK keeps only settings that can be used.
class RegisterDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RegisterDialog(const RegisterSettings& settings, QWidget* parent = nullptr);
  const RegisterSettings& settings() const { return settings_; }

 public slots:
  void accept() override;

 private:
  void UpdateEnabled();

  RegisterSettings settings_;
  QCheckBox* on_ = nullptr;
  QComboBox* layout_ = nullptr;
  QLineEdit* custom_ = nullptr;
  QComboBox* edge_ = nullptr;
  QLineEdit* targetX_ = nullptr;  // both empty: the layout's own place
  QLineEdit* targetY_ = nullptr;
  QSpinBox* dpi_ = nullptr;
  QRadioButton* leave_ = nullptr;
  QRadioButton* refuse_ = nullptr;
};

}  // namespace fenrik
