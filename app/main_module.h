// The shared start-up procedures of the program: skin, application title, desktop folder, web visit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QIcon>
#include <QString>
#include <QUrl>

namespace app {

inline constexpr std::string_view kProductName = "Pellarine";

// The maker's web site, opened on about one start in a hundred.
inline constexpr std::string_view kWebSiteAddress = "https://vornask.example/pellarine/";

// Where the skin style sheet lives, relative to the program's folder.
inline constexpr std::string_view kSkinFile = "x/o.cjs";

// Shell special-folder number of the user's desktop.
inline constexpr int kCsidlDesktop = 0;

// The program's icon, built into the program in several sizes.
QIcon ProgramIcon();

// The style sheet at <program_dir>/x/o.cjs, or nullopt when there is no such file (no skin).
// Throws core::Error when the file is there but cannot be read.
// Pictures the sheet names by a relative url() are found beside the skin file.
std::optional<QString> ReadSkin(const QString& program_dir);

// The style sheet with every relative url(...) made absolute against `skin_dir`.
QString ResolveSkinUrls(const QString& style_sheet, const QString& skin_dir);

// The title a product name gives: cut at its last blank at least once, then again while it is
// longer than 40 characters. A name without a blank keeps the whole name.
std::string AppTitleFor(std::string_view name);

// Sets the application title from the product name; message boxes without a caption use it.
void SetAppTitle();
// The title set by SetAppTitle, or the product name before that.
std::string AppTitle();

// A draw of 1 to 100.
int DrawOneToHundred();

// Opens the web site through `open_url` when `draw` yields 7. Returns whether it did.
bool OpenWebSiteOccasionally(const std::function<int()>& draw, const std::function<void(const QUrl&)>& open_url);

// The user's desktop as the desktop environment names it (XDG user dirs); the home folder when
// that folder does not exist.
QString UserDesktopFolder();

// The path of a shell special folder, or the empty text when it is unknown here.
std::string GetSpecialFolder(int csidl);

// The user's desktop folder followed by a separator. Throws core::Error when the desktop
// cannot be determined.
std::string GetDesktopFolder();

}  // namespace app
