// How a failed FTP call is shown: the client's error text followed directly
// by the error number in parentheses, "Login incorrect.(530)".
#pragma once

#include <QString>

#include "platform/ftp/ftp_client.h"

namespace mainwindow {

inline QString ftpErrorText(const platform::FtpClient& client) {
  return QString::fromStdString(client.lastErrorText()) + QLatin1Char('(') +
         QString::number(client.lastErrorNumber()) + QLatin1Char(')');
}

}  // namespace mainwindow
