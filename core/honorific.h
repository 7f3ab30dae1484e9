#pragma once

#include <QString>

// How the program speaks to the baby: the name with ちゃん after it, or the name as a parent
// wrote it where it ends with an honorific already (ゆいちゃん, はるとくん, ゆい様), so that
// nothing is said twice.
QString nameWithHonorific(const QString &name);
