// A window to drag files from, as a file manager offers them: a press in it starts a drag of the
// files named on the command line (text/uri-list, copy). Each drag's end is printed as one line,
// "copy" when the target took the files, "ignore" when it refused them.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Usage: drag_source X Y FILE... (the window's place on the screen, then the files).
  if (argc < 4) {
    std::fprintf(stderr, "usage: drag_source X Y FILE...\n");
    return 2;
  }
  QList<QUrl> urls;
  for (int i = 3; i < argc; ++i)
    urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
  DragSource source(urls);
  source.setWindowTitle(QStringLiteral("drag source"));
  source.setGeometry(QString::fromLocal8Bit(argv[1]).toInt(),
                     QString::fromLocal8Bit(argv[2]).toInt(), 120, 80);
  source.show();
  return app.exec();
}
