// The image viewer's file page: the file's type, its size on disk and the
// size of the picture shown.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>

class QLabel;

class CDlgTexDiskProp : public QWidget {
  Q_OBJECT
 public:
  explicit CDlgTexDiskProp(QWidget* parent = nullptr);

  // Rewrites the three texts for the file and the picture loaded from it
  // (a null picture when none could be loaded).
  void refresh(const std::string& file, const QImage& picture);

  static std::string type_text(const std::string& file);
  static std::string size_text(const std::string& file);
  static std::string image_size_text(const QImage& picture);

 private:
  QLabel* m_img_size = nullptr;  // 1038
  QLabel* m_type = nullptr;      // 3189
  QLabel* m_file_size = nullptr; // 3190
};
