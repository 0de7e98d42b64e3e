#include "ui/ui_port_qt.h"

#include <mutex>

#include <atomic>
#include <deque>

#include <cstdio>
#include <cstdlib>
#include <future>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include "core/credentials.h"
#include "core/log_text.h"
#include "ui/dialogs_qt.h"
#include "ui/password_dialog.h"
#include "ui/theme_qt.h"

namespace zorv {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

bool on_ui_thread() { return QThread::currentThread() == qApp->thread(); }

// With ZORV_TRACE_LOG set, every log line is also written to standard error
// ("log: [OK] ..."), for checks that cannot read the pane (the Windows
// program under Wine).
void trace_log_line(const std::string& shown) {
    // The environment is read once, at the first line logged; changing the variable later has no
    // effect.
    static const bool traced = std::getenv("ZORV_TRACE_LOG") != nullptr;
    if (!traced) return;
    std::fputs(("log: " + shown).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void append_log_line(QPlainTextEdit* box, const std::string& line) {
    if (!box) return;
    const std::string shown = log_safe_line(line);
    trace_log_line(shown);
    QTextCursor c(box->document());
    c.movePosition(QTextCursor::End);
    c.insertText(drawable_text(q(shown), box->font()));
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

namespace {

// The jobs posted to the UI thread, in their order. They pass through a
// queue of our own under a std::mutex, not inside Qt's posted events, and
// the Qt event that wakes the UI thread carries nothing: what a job holds is
// handed over under a lock that race checkers see (Qt's own is invisible to
// them). Never destroyed: detached workers may post while the program exits.
struct PostedJobs {
    std::mutex mu;
    std::deque<std::function<void()>> jobs;
};

PostedJobs& posted_jobs() {
    static PostedJobs* jobs = new PostedJobs;
    return *jobs;
}

// Runs the oldest posted job; one wake-up event is posted for each job.
void run_oldest_posted_job() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(posted_jobs().mu);
        if (posted_jobs().jobs.empty()) return;
        fn = std::move(posted_jobs().jobs.front());
        posted_jobs().jobs.pop_front();
    }
    fn();
}

// Lives on the UI thread; each queued call of run_one runs one job. The
// call is queued by its name, so Qt makes and frees the event itself: no
// object made on the worker reaches the UI thread but the queue's jobs.
class PostedJobRunner final : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void run_one() { run_oldest_posted_job(); }
};

// The runner, made on the UI thread as each application starts (so the
// thread that reads it is the one that made it) and published to the
// workers; never destroyed, like the queue. Null before the first
// application.
std::atomic<QObject*> g_job_runner{nullptr};

void make_posted_job_runner() { g_job_runner.store(new PostedJobRunner, std::memory_order_release); }
Q_COREAPP_STARTUP_FUNCTION(make_posted_job_runner)

}  // namespace

void post_to_ui_thread(std::function<void()> fn) {
    QObject* runner = g_job_runner.load(std::memory_order_acquire);
    if (!runner) return;
    {
        std::lock_guard<std::mutex> lock(posted_jobs().mu);
        posted_jobs().jobs.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(runner, "run_one", Qt::QueuedConnection);
}

void QtUiPort::post(std::function<void()> fn) { post_to_ui_thread(std::move(fn)); }

void QtUiPort::post_after(int delay_ms, std::function<void()> fn) {
    // The timer is started from the UI thread, so the caller's thread needs no event loop. The
    // delay counts from there: 200 ms asked while the UI is busy for 50 ms fires after about 250
    // ms.
    post([delay_ms, fn = std::move(fn)]() mutable { QTimer::singleShot(delay_ms, qApp, std::move(fn)); });
}

void QtUiPort::log(const std::string& line) {
    // The guarded pointer turns null if the pane is destroyed before a queued line arrives, and
    // append_log_line then drops the line. A line logged on the UI thread is written at once, so
    // it can overtake lines still queued from other threads.
    QPointer<QPlainTextEdit> box = log_box_;
    if (on_ui_thread()) append_log_line(box, line);
    else post([box, line] { append_log_line(box, line); });
}

// Our own icon pictures: a check mark in a green disc or a cross in a red one.
QPixmap themed_box_icon(bool success, int size) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(success ? "#21c964" : palette::error_text));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QPen pen(QColor("#ffffff"), size / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const qreal s = size;
    if (success) {
        QPainterPath tick;
        tick.moveTo(s * 0.28, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.68);
        tick.lineTo(s * 0.73, s * 0.35);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
        p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
    }
    return pm;
}

// Themed boxes return at once: they are shown modeless and delete themselves.
QDialog* show_themed_box(QWidget* parent, bool success, const std::string& title, const std::string& msg) {
    auto* box = new QDialog(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(success ? "success_box" : "error_box");
    box->setWindowTitle(q(title));
    box->setModal(false);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("QDialog#%1 { background-color: %2; }").arg(box->objectName(), QLatin1String(palette::dialog)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(18, 18, 18, 14);
    col->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* icon = new QLabel(box);
    icon->setObjectName("icon");
    icon->setPixmap(themed_box_icon(success, 40));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(box);
    text->setObjectName("message");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(arial(11));
    text->setText(drawable_text(q(msg), text->font()));
    text->setMinimumWidth(220);
    text->setStyleSheet(colors_css(palette::pale_text, palette::dialog));
    row->addWidget(text, 1);
    col->addLayout(row);
    auto* ok = make_accept_button(box, QStringLiteral("OK"), 11);
    ok->setObjectName("ok");
    // OK is the box's default button: Return and keypad Enter press it.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, box, &QDialog::accept);
    col->addWidget(ok, 0, Qt::AlignHCenter);
    box->show();
    box->raise();
    // The box takes the keyboard at once, so a key meant for it never reaches
    // the window behind it.
    box->activateWindow();
    ok->setFocus(Qt::ActiveWindowFocusReason);
    return box;
}

void QtUiPort::show_success(const std::string& title, const std::string& msg) { show_themed_box(parent_, true, title, msg); }

void QtUiPort::show_error(const std::string& title, const std::string& msg) { show_themed_box(parent_, false, title, msg); }

void QtUiPort::run_on_ui_and_wait(const std::function<void()>& fn) {
    // Waiting here for a queued call would deadlock, since this thread is the one that has to run
    // it.
    if (on_ui_thread()) {
        fn();
        return;
    }
    std::promise<void> done;
    // Capturing by reference works because this frame stays alive until the wait below ends. That
    // needs a running UI event loop; without one the caller blocks forever.
    post([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void QtUiPort::native_box(NativeBox kind, const std::string& title, const std::string& msg) {
    QPointer<QWidget> parent = parent_;
    run_on_ui_and_wait([&] {
        const QMessageBox::Icon icon = kind == NativeBox::Error     ? QMessageBox::Critical
                                       : kind == NativeBox::Warning ? QMessageBox::Warning
                                                                    : QMessageBox::Information;
        plain_message_box(parent, icon, q(title), q(msg));
    });
}

bool QtUiPort::ask_yes_no(const std::string& title, const std::string& msg) {
    bool yes = false;
    QPointer<QWidget> parent = parent_;
    run_on_ui_and_wait([&] {
        // Closing the box or pressing Escape counts as No, so only a click or key that chooses Yes
        // gives true.
        yes = plain_message_box(parent, QMessageBox::Question, q(title), q(msg), QMessageBox::Yes | QMessageBox::No) ==
              QMessageBox::Yes;
    });
    return yes;
}

std::optional<std::string> QtUiPort::ask_password(const std::string& username) {
    std::optional<std::string> result;
    QPointer<QWidget> parent = parent_;
    LastCredentials* creds = creds_;
    // creds is dereferenced unchecked, so the port needs a credentials store before a password is
    // asked for. The result stays absent when the user cancels.
    run_on_ui_and_wait([&] { result = ask_password_dialog(parent, username, *creds); });
    return result;
}

}  // namespace zorv

#include "ui_port_qt.moc"
