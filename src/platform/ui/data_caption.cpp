/*
 * Doubles each ampersand so Qt shows a data caption literally.
 */
#include "platform/ui/data_caption.h"

namespace ui {

QString dataCaption(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace ui
