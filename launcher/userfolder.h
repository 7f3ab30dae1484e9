#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The per-user folder, in the file system's own bytes (a folder name need not be UTF-8):
// $XDG_DATA_HOME/pomupochi when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/pomupochi; empty when HOME is not an absolute path either. Decided here
// rather than by QStandardPaths, which takes a relative XDG_DATA_HOME and an unset HOME as they
// are and goes by the Unicode text of the path.
QByteArray perUserFolder(QByteArrayView xdgDataHome, QByteArrayView home);

// What the parent is shown as the folder when there is none: where it would have been.
QByteArray unknownUserFolder();
