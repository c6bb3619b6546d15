// Captions that come from data ("Dairy & Eggs", a salesperson's name).
#pragma once

#include <QString>

namespace ui {

// `text` as a widget caption that shows it as written: Qt takes a single
// "&" for the mark of an access key, so each one is doubled.
QString dataCaption(QString text);

}  // namespace ui
