#include "app/main_window.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/background.h"
#include "ui/theme_qt.h"
#include "widgets/background_qt.h"
#include "widgets/code_rain_widget.h"
#include "widgets/scrollable_frame_widget.h"
#include "widgets/palette.h"

namespace zorv {

namespace {

constexpr const char* kTitle = "Zorv Services - Jagex Launcher";

Result<QImage> read_required_image(const std::string& path, const char* name) {
    QImageReader reader(QString::fromStdString(path));
    QImage img = reader.read();
    if (img.isNull())
        return fail(std::string("cannot load the packaged image ") + name + " from " + path + ": " +
                    reader.errorString().toStdString());
    return img;
}

QPushButton* rounded_button(const QString& text, const char* fill, const char* hover, const char* fg, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    mark_rain_cover(b, 12);  // its corner radius
    b->setFont(with_symbol_fonts(arial(15, true)));
    b->setCursor(Qt::PointingHandCursor);
    // A click takes no focus, so no focus rectangle stays on the button once
    // the dialog it opened has closed; Tab still reaches it.
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %3; border: none; border-radius: 12px;"
                                    " padding: 6px 18px; min-width: 150px; }"
                                    "QPushButton:hover { background-color: %2; }")
                         .arg(fill, hover, fg));
    return b;
}

}  // namespace

Result<DecodedWindowImages> decode_window_images(const PackageDirs& dirs) {
    Result<QImage> icon = read_required_image(resource_path(dirs, "rororev_logo.ico"), "rororev_logo.ico");
    if (!icon) return icon.error_value();
    Result<QImage> header = read_required_image(resource_path(dirs, "header_icon.png"), "header_icon.png");
    if (!header) return header.error_value();
    Result<QImage> logo = read_required_image(resource_path(dirs, "rororev_logo.png"), "rororev_logo.png");
    if (!logo) return logo.error_value();
    DecodedWindowImages d;
    d.icon = std::move(*icon);
    d.header = header->scaled(36, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    d.logo = logo->scaled(300, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return d;
}

// QPixmap and QIcon belong to the GUI thread and need the application object, so this half has to
// run there, after QApplication exists.
WindowImages window_images(const DecodedWindowImages& decoded) {
    WindowImages im;
    im.icon = QIcon(QPixmap::fromImage(decoded.icon));
    im.header = QPixmap::fromImage(decoded.header);
    im.logo = QPixmap::fromImage(decoded.logo);
    return im;
}

MainWindow::MainWindow(MainWindowDeps deps, const WindowImages& images) : deps_(std::move(deps)), ui_(this) {
    set_up_frame(images);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    build_header(images);
    init_matrix_fireflies(this, 440, 800);

    auto* logo = new QLabel(this);
    logo->setPixmap(images.logo);
    fill_background(logo, palette::base);
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(4);

    log_box_ = build_log_box();
    mark_rain_cover(log_box_);  // an opaque pane
    col->addSpacing(6);
    col->addWidget(log_box_, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    ui_.set_log_box(log_box_);

    col->addWidget(build_link_row(), 0, Qt::AlignHCenter);
    col->addSpacing(6);
    build_account_buttons(col);
    build_account_area(col);
    build_footer();
}

void MainWindow::set_up_frame(const WindowImages& images) {
    setWindowTitle(kTitle);
    setWindowIcon(images.icon);
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName("root");
    setStyleSheet(QStringLiteral("QWidget#root { background-color: %1; }").arg(palette::base));
    resize(460, 860);
    setMinimumSize(440, 800);
    setFixedWidth(460);  // the user changes only the height
}

// A plain pane of 45 characters by 6 lines: no visible scrollbar (it still
// scrolls, to each new line and by the wheel), wrapping at any character.
QPlainTextEdit* MainWindow::build_log_box() {
    auto* box = new QPlainTextEdit(this);
    box->setObjectName("log_box");
    box->setFont(consolas(9));
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #121212; color: %1; border: 1px solid #1d2430; }")
                           .arg(QLatin1String(palette::prompt_green)));
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAnywhere);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFontMetricsF fm(box->font());
    const qreal margin = box->document()->documentMargin();
    const int frame = 2 * box->frameWidth();
    // One pixel to spare, so that 45 glyphs of a fractional advance fit.
    const int text_w = static_cast<int>(std::ceil(fm.horizontalAdvance(QString(45, QLatin1Char('0'))) + 2 * margin)) + 1;
    const int text_h = static_cast<int>(std::ceil(fm.lineSpacing() * 6 + 2 * margin));
    box->setFixedSize(text_w + frame, text_h + frame);
    return box;
}

void MainWindow::build_account_buttons(QVBoxLayout* col) {
    auto* create = rounded_button(QStringLiteral("\uFF0B Create Account"), "#0F8829", "#13C539", "#EAF2FF", this);
    create->setObjectName("create_button");
    // The callback is looked up at the click, and without one the button does nothing.
    connect(create, &QPushButton::clicked, this, [this] { if (deps_.create_user) deps_.create_user(); });
    col->addSpacing(10);
    col->addWidget(create, 0, Qt::AlignHCenter);
    col->addSpacing(4);

    auto* remove = rounded_button(QStringLiteral("\U0001F5D1 Remove Account"), "#3352b8", "#c07b7b", "#fff", this);
    remove->setObjectName("remove_button");
    connect(remove, &QPushButton::clicked, this, [this] { if (deps_.remove_user) deps_.remove_user(); });
    col->addWidget(remove, 0, Qt::AlignHCenter);
    col->addSpacing(10);
}

void MainWindow::build_account_area(QVBoxLayout* col) {
    auto* container = new QWidget(this);
    container->setObjectName("accounts_container");
    fill_background(container, palette::base);
    auto* cl = new QVBoxLayout(container);
    cl->setContentsMargins(0, 0, 0, 0);
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(15, 10, 15, 10);
    wrap->addWidget(container);
    col->addLayout(wrap, 1);
    account_scroll_frame_ = new ScrollableFrame(container);
    cl->addWidget(account_scroll_frame_);
    ScrollableFrame::bind_global_mousewheel(this, account_scroll_frame_);
    accounts_ = std::make_unique<AccountListView>(account_scroll_frame_->scrollable_frame, ui_, deps_.runner,
                                                  AccountTypeStore(deps_.appdata_dir),
                                                  deps_.row_actions ? deps_.row_actions(ui_) : RowActions{});
    accounts_->set_kept_listing_file(kept_listing_path(deps_.appdata_dir));
}

void MainWindow::build_header(const WindowImages& images) {
    auto* header = new QWidget(this);
    fill_background(header, palette::base);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    auto* icon = new QLabel(header);
    icon->setPixmap(images.header);
    hl->addWidget(icon);
    hl->addSpacing(8);
    auto* title = new QLabel(kTitle, header);
    title->setObjectName("title");
    title->setFont(consolas(16, true));
    title->setStyleSheet(colors_css(palette::prompt_green, palette::base));
    hl->addWidget(title);
    auto* col = static_cast<QVBoxLayout*>(layout());
    col->addSpacing(12);
    col->addWidget(header, 0, Qt::AlignHCenter);
    col->addSpacing(6);
}

QWidget* MainWindow::build_link_row() {
    auto* row = new QWidget(this);
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    // Captures row and rl by reference, which is fine as add is called only before this method
    // returns; the click connections keep just the slot and this.
    auto add = [&](const QString& text, void (MainWindow::*slot)()) {
        auto* b = new QPushButton(text, row);
        mark_rain_cover(b, 6);  // its corner radius
        b->setFont(with_symbol_fonts(arial(14)));
        b->setMinimumWidth(130);  // grows to fit its text
        // The themed toolkit's default button colours.
        b->setStyleSheet("QPushButton { background-color: #1F6AA5; color: #DCE4EE; border: none; border-radius: 6px;"
                         " padding: 4px 8px; } QPushButton:hover { background-color: #144870; }");
        connect(b, &QPushButton::clicked, this, slot);
        rl->addSpacing(5);
        rl->addWidget(b);
        rl->addSpacing(5);
    };
    add(QStringLiteral("\U0001F310 Services server"), &MainWindow::open_discord_invite1);
    add(QStringLiteral("\U0001F916 Bots server"), &MainWindow::open_discord_invite2);
    return row;
}

void MainWindow::build_footer() {
    footer_ = new QWidget(this);
    footer_->setObjectName("footer_frame");
    fill_background(footer_, palette::base);
    auto* fl = new QHBoxLayout(footer_);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(0);

    auto* menu = new QLabel(QStringLiteral("Menu"), footer_);
    menu->setObjectName("menu_link");
    menu->setFont(arial(11, true));
    menu->setCursor(Qt::PointingHandCursor);
    menu->setStyleSheet(colors_css(palette::accent, palette::base));
    menu->setContentsMargins(0, 2, 0, 2);
    menu->installEventFilter(this);
    fl->addSpacing(6);
    fl->addWidget(menu);
    fl->addSpacing(6);
    fl->addStretch(1);

    auto* version = new QLabel(QStringLiteral("version %1").arg(VERSION), footer_);
    version->setObjectName("version_bar");
    version->setFont(consolas(9));
    version->setStyleSheet(colors_css(palette::accent, palette::base));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fl->addSpacing(10);
    fl->addWidget(version);
    fl->addSpacing(10);
    footer_->raise();
}

bool MainWindow::eventFilter(QObject* obj, QEvent* ev) {
    if (obj->objectName() == "menu_link") {
        auto* menu = static_cast<QLabel*>(obj);
        QFont f = menu->font();
        if (ev->type() == QEvent::Enter || ev->type() == QEvent::Leave) {
            const bool in = ev->type() == QEvent::Enter;
            f.setUnderline(in);
            menu->setFont(f);
            menu->setStyleSheet(colors_css(in ? palette::accent_hover : palette::accent, palette::base));
        } else if (ev->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
            if (deps_.show_menu) deps_.show_menu(this);
        }
    }
    return QWidget::eventFilter(obj, ev);
}

void MainWindow::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    // Without a window manager nothing enforces the size hints; a resize
    // that breaks them is answered with the nearest allowed size.
    if (width() != 460 || height() < 800) {
        // Deferred until this resize has been dealt with, then checked again because the size may
        // have changed meanwhile. A size of 500 by 700 becomes 460 by 800, and 500 by 900 becomes
        // 460 by 900. The new size passes the test, so the correction does not repeat itself.
        QTimer::singleShot(0, this, [this] {
            if (width() != 460 || height() < 800) resize(460, std::max(height(), 800));
        });
    }
    // Null until build_footer has run, and a resize may come earlier.
    if (footer_) {
        // A strip 24 high with 6 pixels free below it: in a window 860 high it starts at 830.
        footer_->setGeometry(0, height() - 6 - 24, width(), 24);
        footer_->raise();
    }
}

void MainWindow::schedule_startup(int loop_ms) {
    const auto into_loop = [loop_ms](int ms) { return std::max(0, ms - std::max(0, loop_ms)); };
    QTimer::singleShot(into_loop(1500), this, [this] {
        if (deps_.bootstrap_runelite_guards) run_bg(deps_.bootstrap_runelite_guards);
    });
    // The listing starts at once, and the kept listing's rows are there
    // from the window's first paint (without one, the placeholder 50 ms into
    // the loop): what the user waits for is the listing's PowerShell, not a
    // timer.
    accounts_->load_users_at_start(into_loop(50));
}

// Only web addresses reach the browser hand-over, which would run a program
// path or open a file: link.
void MainWindow::open_discord_invite1() {
    // A link that fails the test, or a missing open_url, makes the click do nothing, without a
    // message.
    if (is_web_link(deps_.settings.community_link_1) && deps_.open_url) deps_.open_url(deps_.settings.community_link_1);
}

void MainWindow::open_discord_invite2() {
    if (is_web_link(deps_.settings.community_link_2) && deps_.open_url) deps_.open_url(deps_.settings.community_link_2);
}

void MainWindow::closeEvent(QCloseEvent* ev) {
    if (std::optional<std::string> question = deps_.close_question ? deps_.close_question() : std::nullopt) {
        const bool yes = deps_.confirm_close
                             ? deps_.confirm_close(*question)
                             : plain_message_box(this, QMessageBox::Question, kTitle, QString::fromStdString(*question),
                                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        if (!yes) {
            ev->ignore();
            return;
        }
    }
    if (deps_.spawn_detached_cleanup) deps_.spawn_detached_cleanup();  // the window closes either way
    ev->accept();
}

}  // namespace zorv
