#include "app/LocalTime.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace replivo {
namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kDaySeconds = 86'400;
constexpr qint64 kJulianDayOf1970 = 2'440'588;

// An offset from UTC as typed.
struct TypedOffset {
  int sign = 1, hours = 0, minutes = 0;
};

// A time as typed, each part in its own field.
struct TypedFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool withSeconds = false;
  std::optional<TypedOffset> offset;
};

// Reads a text from its start, a fixed number of characters at a time, so that no part
// can be longer than its field.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  bool Digits(std::size_t count, int& value) {
    if (text_.size() - at_ < count) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at_ += count;
    return true;
  }
  bool Take(char expected) {
    if (at_ == text_.size() || text_[at_] != expected) return false;
    ++at_;
    return true;
  }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// "Z", or a sign and two digits of hours, then two of minutes with or without a ':'
// before them, or none.
std::optional<TypedOffset> ReadOffset(TextReader& reader) {
  TypedOffset offset;
  if (reader.Take('Z')) return offset;
  if (reader.Take('-')) {
    offset.sign = -1;
  } else if (!reader.Take('+')) {
    return std::nullopt;
  }
  if (!reader.Digits(2, offset.hours)) return std::nullopt;
  const bool colon = reader.Take(':');
  if ((colon || !reader.AtEnd()) && !reader.Digits(2, offset.minutes)) return std::nullopt;
  return offset;
}

// The fields of a text of one of the accepted forms; nothing for any other text. Whether
// they name a real date, time of day and offset is not checked here.
std::optional<TypedFields> ReadFields(std::string_view text) {
  TextReader reader(text);
  TypedFields fields;
  if (!reader.Digits(4, fields.year) || !reader.Take('-') || !reader.Digits(2, fields.month) || !reader.Take('-') ||
      !reader.Digits(2, fields.day) || !(reader.Take(' ') || reader.Take('T')) || !reader.Digits(2, fields.hour) ||
      !reader.Take(':') || !reader.Digits(2, fields.minute)) {
    return std::nullopt;
  }
  if (reader.Take(':')) {
    if (!reader.Digits(2, fields.second)) return std::nullopt;
    fields.withSeconds = true;
  }
  if (!reader.AtEnd()) {
    reader.Take(' ');
    fields.offset = ReadOffset(reader);
    if (!fields.offset || !reader.AtEnd()) return std::nullopt;
  }
  return fields;
}

// The offset in seconds; nothing for hours or minutes that no offset has.
std::optional<int> OffsetSeconds(const TypedOffset& offset) {
  if (offset.hours > 23 || offset.minutes > 59) return std::nullopt;
  return offset.sign * (offset.hours * 3600 + offset.minutes * 60);
}

// The clock's reading as seconds since 1970 as if it were UTC; nothing when the fields
// name no real date or time of day.
std::optional<std::int64_t> ClockSeconds(const TypedFields& fields) {
  if (!QDate::isValid(fields.year, fields.month, fields.day) || fields.hour > 23 || fields.minute > 59 ||
      fields.second > 59) {
    return std::nullopt;
  }
  const std::int64_t days = QDate(fields.year, fields.month, fields.day).toJulianDay() - kJulianDayOf1970;
  return days * kDaySeconds + fields.hour * 3600 + fields.minute * 60 + fields.second;
}

QDateTime UtcAt(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()); }

int OffsetAt(std::int64_t seconds, const QTimeZone& zone) { return zone.offsetFromUtc(UtcAt(seconds)); }

// The moments (seconds since 1970) at which the zone's clocks read clockSeconds: none
// where they skip that reading, two where they show it twice, earliest first. Every
// offset the zone uses within a day either side is tried, since no zone is a day or more
// away from UTC; an offset counts when the zone really uses it at the moment it gives.
std::vector<std::int64_t> MomentsShowing(std::int64_t clockSeconds, const QTimeZone& zone) {
  std::vector<int> offsets = {OffsetAt(clockSeconds - kDaySeconds, zone)};
  for (const QTimeZone::OffsetData& transition :
       zone.transitions(UtcAt(clockSeconds - kDaySeconds), UtcAt(clockSeconds + kDaySeconds))) {
    offsets.push_back(transition.offsetFromUtc);
  }
  std::vector<std::int64_t> moments;
  for (int offset : offsets) {
    const std::int64_t moment = clockSeconds - offset;
    if (OffsetAt(moment, zone) == offset && std::find(moments.begin(), moments.end(), moment) == moments.end()) {
      moments.push_back(moment);
    }
  }
  std::sort(moments.begin(), moments.end());
  return moments;
}

// The last nanosecond before a moment given in seconds since 1970, within what the
// nanoseconds can hold.
std::int64_t LastNsBefore(std::int64_t seconds) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kSecondNs;
  if (seconds > kLimit) return std::numeric_limits<std::int64_t>::max();
  if (seconds < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return seconds * kSecondNs - 1;
}

std::string FieldsText(int year, int month, int day, int hour, int minute, std::optional<int> second) {
  char text[32];
  if (second) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, *second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
  }
  return text;
}

// The clock's reading, kept as seconds since 1970 as if it were UTC, as text.
std::string ClockText(std::int64_t clockSeconds) {
  std::int64_t days = clockSeconds / kDaySeconds;
  std::int64_t secondOfDay = clockSeconds % kDaySeconds;
  if (secondOfDay < 0) {
    secondOfDay += kDaySeconds;
    --days;
  }
  const QDate date = QDate::fromJulianDay(days + kJulianDayOf1970);
  const int second = static_cast<int>(secondOfDay);
  return FieldsText(date.year(), date.month(), date.day(), second / 3600, second / 60 % 60, second % 60);
}

// "+02:00", "-03:30"; with the seconds where an old local mean time had them.
std::string OffsetText(int offsetSeconds) {
  const char sign = offsetSeconds < 0 ? '-' : '+';
  const int size = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char text[16];
  if (size % 60 == 0) {
    std::snprintf(text, sizeof text, "%c%02d:%02d", sign, size / 3600, size / 60 % 60);
  } else {
    std::snprintf(text, sizeof text, "%c%02d:%02d:%02d", sign, size / 3600, size / 60 % 60, size % 60);
  }
  return text;
}

TypedTime Refused(std::string problem) { return {std::nullopt, std::move(problem)}; }

}  // namespace

TypedTime ParseLocalTime(std::string_view text, const QTimeZone& zone) {
  const std::optional<TypedFields> fields = ReadFields(text);
  if (!fields) return Refused("Not a time \"YYYY-MM-DD HH:MM\": " + std::string(text));
  const std::optional<std::int64_t> clock = ClockSeconds(*fields);
  const std::optional<int> offset = fields->offset ? OffsetSeconds(*fields->offset) : std::nullopt;
  if (!clock || (fields->offset && !offset)) return Refused("No such date or time: " + std::string(text));
  std::int64_t start = 0;
  if (offset) {
    start = *clock - *offset;
  } else {
    const std::vector<std::int64_t> moments = MomentsShowing(*clock, zone);
    if (moments.empty()) {
      const std::optional<int> second = fields->withSeconds ? std::optional<int>(fields->second) : std::nullopt;
      return Refused(FieldsText(fields->year, fields->month, fields->day, fields->hour, fields->minute, second) +
                     " does not exist in this time zone");
    }
    start = moments.front();
  }
  return {LastNsBefore(start + (fields->withSeconds ? 1 : 60)), ""};
}

std::string LocalTimeText(std::int64_t ns, const QTimeZone& zone) {
  std::int64_t seconds = ns / kSecondNs;
  if (ns % kSecondNs < 0) --seconds;
  const int offset = OffsetAt(seconds, zone);
  const std::int64_t clock = seconds + offset;
  std::string text = ClockText(clock);
  if (MomentsShowing(clock, zone).size() > 1) text += " " + OffsetText(offset);
  return text;
}

}  // namespace replivo

namespace replivo {

std::string TimeOfDayText(std::int64_t atSeconds, std::int64_t nowSeconds, const QTimeZone& zone) {
  const QDateTime at = QDateTime::fromSecsSinceEpoch(atSeconds, zone);
  const QDateTime now = QDateTime::fromSecsSinceEpoch(nowSeconds, zone);
  const QString format = at.date() == now.date() ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm");
  return at.toString(format).toStdString();
}

}  // namespace replivo
