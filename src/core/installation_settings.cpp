#include "core/installation_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace core {

void loadInstallationSettings(AppSettings& settings) {
  const QString file = QString::fromLatin1(kInstallationFile);
  const std::string name = kInstallationFile;
  QFileInfo info(file);
  if (!info.exists()) {
    throw InstallationError(name + " was not found in the working folder (" +
                            info.absolutePath().toStdString() + ").");
  }
  if (!info.isReadable()) throw InstallationError(name + " cannot be read (permission denied).");

  QSettings ini(file, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    throw InstallationError(name + " is not a valid settings file.");
  }
  const auto read = [&](const char* key) {
    if (!ini.contains(QString::fromLatin1(key))) {
      throw InstallationError(name + ": the setting \"" + key + "\" is missing.");
    }
    // An unquoted value with a comma reads back as a list; keep it whole.
    const QVariant value = ini.value(QString::fromLatin1(key));
    if (value.typeId() == QMetaType::QStringList) {
      return value.toStringList().join(QLatin1Char(',')).toStdString();
    }
    return value.toString().toStdString();
  };
  settings.siteDomain = read("siteDomain");
  settings.adminUser = read("adminUser");
  settings.adminPassword = read("adminPassword");
  settings.passwordPrefix = read("passwordPrefix");
}

bool installationFileReadableByOthers() {
  QFile file(QString::fromLatin1(kInstallationFile));
  return file.exists() && (file.permissions() & QFileDevice::ReadOther);
}

}  // namespace core
