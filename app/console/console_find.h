// Find in a console page: a bar along the bottom of the page's view with a field,
// "上一个", "下一个" and "第 N 个，共 M 个". Matches are highlighted as the operator
// types; Enter and Shift+Enter step forward and back; Esc closes the bar while the
// field has focus (elsewhere Esc keeps the window's meaning).
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QWebEngineFindTextResult;
class QWebEngineView;

namespace kesmora {

// The count the bar shows: "第 N 个，共 M 个", or nothing for an empty find text.
QString FindCountText(const QString& text, int active, int total);

class ConsoleFindBar : public QWidget {
    Q_OBJECT
public:
    // A hidden bar over the bottom edge of `view`, a child of the view's parent; it
    // follows the view's size and place.
    explicit ConsoleFindBar(QWebEngineView* view);

    // Shows the bar with its field focused and its text selected, and searches again.
    void Open();
    // Hides the bar, clears the highlight and gives the focus back to the page.
    void Close();
    // Steps to the next match (+1) or the previous one (-1) of the field's text.
    void Step(int direction);

    QWebEngineView* View() const { return view_; }
    QLineEdit* Field() const { return field_; }
    QString CountText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search(int direction);
    void Place();
    void Found(const QWebEngineFindTextResult& result);

    QWebEngineView* view_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* count_ = nullptr;
    QString searched_; // the text of the last search sent to the page
};

} // namespace kesmora
