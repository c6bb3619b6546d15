/*
 * Turns Options_Other rows into settings in three calls that must come in order: resetOptions sets
 * the defaults, applyOptionRow is called once per row and writes flags, numbers, texts and
 * category slots straight into the settings while collecting the order login in an OptionLogin,
 * and finishOptions checks that login and copies it. The settings' login fields and
 * distributorFolder change only in finishOptions.
 */
#include "core/options.h"

#include <algorithm>
#include <cctype>

#include "core/field_format.h"
#include "core/installation_settings.h"
#include "core/numeric_text.h"
#include "core/required_text.h"

namespace core {

namespace {

// Rows 1104 to 1112 hold "Y" for yes: upper-cased, not trimmed. Rows 1108
// to 1112 are flags of the same form that nothing uses.
bool flagValue(const jet::Value& value) {
  // Only text counts: "y" is yes, " Y" with a leading blank is no, and a numeric or null value is
  // no.
  if (!value.isText()) return false;
  std::string upper = value.asText();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper == "Y";
}

// Rows 1113 and 1128: a whole number when numeric, otherwise unchanged.
void applyNumber(int32_t& field, const jet::Value& value) {
  // Null and non-numeric text keep the current value; 2.5 becomes 2 and 3.5 becomes 4, halves
  // going to even.
  if (value.isNull()) return;
  if (value.isNumeric()) {
    field = toWholeNumber(value.toDouble());
  } else if (value.isText() && isNumericText(value.asText())) {
    field = toWholeNumber(parseNumericText(value.asText()));
  }
}

// Rows 1114 to 1125: the first character is a flag ("N" disables the slot),
// the rest, when there is any, is the label.
void applyCategory(CategorySlot& slot, const jet::Value& value) {
  const std::string text = trimBlanks(valueText(value));
  if (text.empty()) return;
  // Only the first character is the flag: "NFrozen" disables the slot with label "Frozen", while
  // "YFrozen" only sets the label. No row re-enables a slot; only resetOptions does.
  if (std::toupper(static_cast<unsigned char>(text[0])) == 'N') slot.enabled = false;
  if (text.size() > 1) slot.label = text.substr(1);
}

void applyText(std::string& field, const jet::Value& value) {
  std::string text = trimBlanks(valueText(value));
  // A value that trims to nothing keeps the earlier text.
  if (!text.empty()) field = std::move(text);
}

}  // namespace

void resetOptions(AppSettings& s) {
  s.itemMessageOption = s.altDescOption = s.vendorDescOption = s.vendorItemNumberOption = false;
  s.itemScopeOption = 0;
  s.phoneOverride.clear();
  s.distributorPassword.clear();
  s.customerUpdateCounter = 0;
  s.categorySlots.fill(CategorySlot{});
}

void applyOptionRow(AppSettings& s, OptionLogin& login, int id, const jet::Value& value) {
  switch (id) {
    case 1100: login.host = requiredText(value, "Option_Value of 1100"); return;
    case 1101:
      login.user = requiredText(value, "Option_Value of 1101");
      // The prefix is read now, so the installation settings must be loaded before the rows are
      // applied.
      login.password = s.passwordPrefix.value_or("") + login.user;
      login.passwordFromPrefix = true;
      return;
    case 1102:
      login.password = requiredText(value, "Option_Value of 1102");
      login.passwordFromPrefix = false;
      return;
    case 1104: s.itemMessageOption = flagValue(value); return;
    case 1105: s.altDescOption = flagValue(value); return;
    case 1106: s.vendorDescOption = flagValue(value); return;
    case 1107: s.vendorItemNumberOption = flagValue(value); return;
    case 1113: applyNumber(s.itemScopeOption, value); return;
    case 1126: applyText(s.phoneOverride, value); return;
    case 1127: applyText(s.distributorPassword, value); return;
    case 1128: applyNumber(s.customerUpdateCounter, value); return;
    default: break;
  }
  // Rows 1114 to 1125 map to slots 0 to 11, e.g. row 1116 to slot 2; any other unmatched id, such
  // as 1103, is ignored.
  if (id >= 1114 && id <= 1125) applyCategory(s.categorySlots[id - 1114], value);
}

void finishOptions(AppSettings& s, const OptionLogin& login) {
  // Checked before anything is copied, so on this error the provisional login from the control
  // database stays.
  if (login.passwordFromPrefix && !s.passwordPrefix) {
    throw InstallationError(std::string(kInstallationFile) +
                            ": the setting \"passwordPrefix\" is missing. The distributor "
                            "database holds no order-server password (option 1102), so the "
                            "password is formed from passwordPrefix and the user name.");
  }
  s.orderHost = login.host;
  s.orderUser = login.user;
  s.orderPassword = login.password;
  // Built from the last row 1101 seen; without one the user is empty and the folder is the root
  // alone.
  s.distributorFolder = s.siteDatabaseRoot() + login.user + "/";
}

}  // namespace core
