// Another program's window, which shows its argument.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    const QApplication application(argc, argv);
    // Without an argument, value(1) gives an empty string and the window opens blank instead of
    // failing.
    QLabel label(QApplication::arguments().value(1));
    label.setWindowTitle("Meeting notes");
    label.setAlignment(Qt::AlignCenter);
    label.setFont(QFont("Inter", 12));
    label.setFixedSize(600, 300);
    label.show();
    return QApplication::exec();
}
