// A Qt program of the desktop tests' own, for what a test cannot do from outside:
//   desktop_helper drag X Y FILE...  a window at (X, Y) to drag the files from, as a file manager
//       offers them: a press in it starts a drag of them (text/uri-list, copy). Each drag's end is
//       printed as one line, "copy" when the target took the files, "ignore" when it refused them.
//   desktop_helper measure TEXT...  the width in pixels of each text in the default font, one a
//       line: what a window that uses that font needs to show it whole.
#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "copy" : "ignore");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

int Usage() {
  std::fprintf(stderr, "usage: desktop_helper drag X Y FILE... | measure TEXT...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "measure") == 0) {
    const QFontMetrics metrics(QApplication::font());
    for (int i = 2; i < argc; ++i)
      std::printf("%d\n", metrics.horizontalAdvance(QString::fromUtf8(argv[i])));
    return 0;
  }
  if (argc < 5 || std::strcmp(argv[1], "drag") != 0) return Usage();
  QList<QUrl> urls;
  for (int i = 4; i < argc; ++i)
    urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
  DragSource source(urls);
  source.setWindowTitle(QStringLiteral("drag source"));
  source.setGeometry(QString::fromLocal8Bit(argv[2]).toInt(),
                     QString::fromLocal8Bit(argv[3]).toInt(), 120, 80);
  source.show();
  return app.exec();
}
