// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's sensors through libsensors: the system's sensors configuration applied (labels, compute, ignore).
#include "LibSensors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sensors/error.h>
#include <sensors/sensors.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "MessageText.h"
#include "OutsideFile.h"

namespace hwmon {
namespace {

// A sensors configuration is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxConfigBytes = 1 << 20;
// Chip names are short ("nct6775-isa-0290"); a longer one is cut here.
constexpr std::size_t kChipNameBuffer = 128;
constexpr const char* kHwmonClass = "/sys/class/hwmon";

// The library's state and ours beside it, behind one lock.
std::mutex libraryMutex;
bool libraryInitialised = false;
std::uint64_t libraryGeneration = 0;
std::string parseErrors;  // what the parser reported during the init under way

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The library's parser keeps the chip of the last chip statement across a cleanup, so a
// configuration that begins with another statement (a label before any chip: a mistake, but
// a user's) would write into freed memory on the second init. Every named configuration is
// therefore handed over behind a chip statement of its own that matches no chip; the parser's
// line numbers count it.
constexpr std::string_view kLeadingChip = "chip \"varno-isa-*\"\n";
int leadingLines = 0;      // lines before the user's file in what the parser reads
std::string parsedFile;    // the user's file's name, for the parser's messages

void CollectParseError(const char* error, const char* fileName, int line) {
  if (!parseErrors.empty()) return;  // the first error says enough
  const std::string name = !parsedFile.empty() ? parsedFile : fileName ? fileName : "configuration";
  parseErrors = TextForMessage(name) + ":" + std::to_string(line - leadingLines) + ": " +
                (error ? error : "parse error");
}
void CollectParseErrorNoFile(const char* error, int line) { CollectParseError(error, nullptr, line); }

}  // namespace

std::optional<std::string> ReadSensorsConfig(const std::string& path, std::string& problem) {
  int error = 0;
  std::string reason;
  std::optional<std::string> text = ReadRegularFile(path, kMaxConfigBytes, error, reason);
  if (!text) {
    problem = TextForMessage(path) + ": " +
              (error == ENOENT || error == EACCES || error == EIO ? reason : "not a sensors configuration file (" + reason + ")");
  }
  return text;
}

namespace {

// The configuration file named by the user, behind the leading chip statement.
std::optional<std::string> ReadConfig(const std::string& path, std::string& problem) {
  std::optional<std::string> text = ReadSensorsConfig(path, problem);
  if (text) text->insert(0, kLeadingChip);
  return text;
}

// Initialises the library with the configuration (the system's for an empty name); when that
// fails, once more without any configuration. Called under the lock.
std::string InitLibrary(const std::string& configFile) {
  if (libraryInitialised) sensors_cleanup();
  libraryInitialised = false;
  sensors_parse_error_wfn = CollectParseError;
  sensors_parse_error = CollectParseErrorNoFile;
  parseErrors.clear();

  std::string problem;
  leadingLines = 0;
  parsedFile = configFile;
  bool tryConfig = true;
  std::optional<std::string> text;
  File config;
  if (!configFile.empty()) {
    text = ReadConfig(configFile, problem);
    if (text) {
      config.reset(::fmemopen(text->data(), text->size(), "r"));
      leadingLines = 1;
    }
    tryConfig = config != nullptr;
    if (text && !config) problem = TextForMessage(configFile) + ": " + std::strerror(errno);
  }
  if (tryConfig) {
    const int result = sensors_init(config.get());
    if (result == 0) {
      libraryInitialised = true;
      // Errors the parser reports and then reads past.
      return parseErrors;
    }
    problem = !parseErrors.empty() ? parseErrors : std::string(sensors_strerror(result));
  }
  leadingLines = 0;
  parsedFile.clear();
  // Without a configuration the kernel's own labels still apply.
  File empty(std::fopen("/dev/null", "r"));
  const int result = empty ? sensors_init(empty.get()) : -SENSORS_ERR_ACCESS_R;
  libraryInitialised = result == 0;
  if (!libraryInitialised) problem += std::string(problem.empty() ? "" : "; ") + "libsensors: " + sensors_strerror(result);
  return problem + (libraryInitialised ? " (read without the configuration)" : "");
}

std::optional<int> NumberAfter(std::string_view text, std::string_view prefix) {
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(text.data() + prefix.size(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0) return std::nullopt;
  return number;
}

std::optional<SensorKind> KindOf(sensors_feature_type type, sensors_subfeature_type& input) {
  switch (type) {
    case SENSORS_FEATURE_TEMP:
      input = SENSORS_SUBFEATURE_TEMP_INPUT;
      return SensorKind::Temp;
    case SENSORS_FEATURE_FAN:
      input = SENSORS_SUBFEATURE_FAN_INPUT;
      return SensorKind::Fan;
    case SENSORS_FEATURE_IN:
      input = SENSORS_SUBFEATURE_IN_INPUT;
      return SensorKind::Voltage;
    default:
      return std::nullopt;
  }
}

// How a raw number of a value file becomes libsensors' value. The probe below finds the form
// that gives the library's own double, bit for bit, where it can; Library keeps the library's
// read for the rest (a compute line that is not a straight line, a file that failed the probe).
using ValueForm = ValueRead;

struct FileReader {
  int fd = -1;
  ValueForm form = ValueForm::Library;
  double scale = 1;  // the library's unit divisor of the subfeature's type
  double m = 1;      // Multiply: x*m; Offset: x+c; Affine: x*m+c (x = raw/scale)
  double c = 0;

  double Apply(double raw) const {
    const double x = raw / scale;
    switch (form) {
      case ValueForm::Divide: return x;
      case ValueForm::Multiply: return x * m;
      case ValueForm::Offset: return x + c;
      default: return x * m + c;
    }
  }
};

// Files kept open by all scans alive: bounded, so that a machine of very many sensors leaves
// the process its descriptors (beyond this the library reads the rest file by file).
constexpr int kMaxKeptFiles = 512;
std::atomic<int> keptFiles{0};

}  // namespace

struct KernelFiles {
  std::vector<FileReader> bySubfeature;  // by libsensors' subfeature number
  int watchFd = -1;                      // one open file of the chip, to see the chip's files removed
  KernelFiles() = default;
  KernelFiles(const KernelFiles&) = delete;
  KernelFiles& operator=(const KernelFiles&) = delete;
  ~KernelFiles() {
    for (const FileReader& reader : bySubfeature) {
      if (reader.fd < 0) continue;
      ::close(reader.fd);
      keptFiles.fetch_sub(1, std::memory_order_relaxed);
    }
  }
};

namespace {

// Raw numbers the probe writes; far from each other and from round numbers, so that no two
// forms agree on all of them by chance.
constexpr long long kProbes[] = {1234567, -7654321, 31415, 987};
constexpr double kScales[] = {1000.0, 1.0, 1000000.0};
constexpr double kAffineTolerance = 1e-9;

bool SameOnAll(const double (&values)[std::size(kProbes)], const FileReader& reader) {
  for (std::size_t k = 0; k < std::size(kProbes); ++k)
    if (reader.Apply(static_cast<double>(kProbes[k])) != values[k]) return false;
  return true;
}

// The form that turns every probe's raw number into the library's value for it.
FileReader FitForm(const double (&values)[std::size(kProbes)]) {
  for (const double scale : kScales) {
    FileReader reader;
    reader.scale = scale;
    reader.form = ValueForm::Divide;
    if (SameOnAll(values, reader)) return reader;
  }
  for (const double scale : kScales) {
    double x[std::size(kProbes)];
    for (std::size_t k = 0; k < std::size(kProbes); ++k) x[k] = static_cast<double>(kProbes[k]) / scale;
    FileReader reader;
    reader.scale = scale;
    for (std::size_t k = 0; k < std::size(kProbes); ++k) {
      reader.form = ValueForm::Multiply;
      reader.m = values[k] / x[k];
      if (SameOnAll(values, reader)) return reader;
      reader.form = ValueForm::Offset;
      reader.c = values[k] - x[k];
      if (SameOnAll(values, reader)) return reader;
    }
  }
  // A straight line the library computes in another order: equal to a part in 1e9.
  FileReader reader;
  reader.form = ValueForm::Affine;
  const double x0 = static_cast<double>(kProbes[0]);
  const double x1 = static_cast<double>(kProbes[1]);
  reader.m = (values[0] - values[1]) / (x0 - x1);
  reader.c = values[0] - reader.m * x0;
  for (std::size_t k = 0; k < std::size(kProbes); ++k) {
    const double fitted = reader.Apply(static_cast<double>(kProbes[k]));
    if (!std::isfinite(fitted) || std::fabs(fitted - values[k]) > kAffineTolerance * std::max(1.0, std::fabs(values[k])))
      return FileReader{};
  }
  return reader;
}

bool WriteProbeFile(const std::string& path, long long raw) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = std::to_string(raw) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// Opens the value files of the subfeatures given and learns, for each, what the library makes
// of a raw number: the library reads <chip path>/<subfeature name> and applies the chip's
// compute line, so the chip's path pointed at a private directory of probe files for a moment
// gives the library's answer for any raw number chosen.
std::shared_ptr<const KernelFiles> OpenKernelFiles(const sensors_chip_name* name, const std::vector<int>& numbers) {
  auto files = std::make_shared<KernelFiles>();
  if (name->path == nullptr) return files;
  std::vector<std::pair<int, std::string>> subs;  // number, file name
  int f = 0;
  while (const sensors_feature* feature = sensors_get_features(name, &f)) {
    int s = 0;
    while (const sensors_subfeature* sub = sensors_get_all_subfeatures(name, feature, &s)) {
      if (sub->name == nullptr || sub->number < 0 ||
          std::find(numbers.begin(), numbers.end(), sub->number) == numbers.end())
        continue;
      subs.emplace_back(sub->number, sub->name);
    }
  }
  if (subs.empty()) return files;
  int highest = 0;
  for (const auto& [number, file] : subs) highest = std::max(highest, number);
  files->bySubfeature.resize(static_cast<std::size_t>(highest) + 1);

  // In memory where the system has it; each probe in a directory of its own, so that no file
  // is truncated and written again (which some file systems answer with a flush to the disk).
  std::error_code error;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path(error);
  std::string dir = (base / "varno-probe-XXXXXX").string();
  const bool haveDir = ::mkdtemp(dir.data()) != nullptr;
  std::vector<std::array<double, std::size(kProbes)>> values(subs.size());
  std::vector<bool> probed(subs.size(), haveDir);
  for (std::size_t k = 0; haveDir && k < std::size(kProbes); ++k) {
    std::string probeDir = dir + "/" + std::to_string(k);
    if (::mkdir(probeDir.c_str(), 0700) != 0) {
      std::fill(probed.begin(), probed.end(), false);
      break;
    }
    // Each file its own probe number in each round, so that a compute line that reads another
    // input of the chip is no straight line of the file's own number.
    const auto probeOf = [&](std::size_t i) { return (k + i) % std::size(kProbes); };
    for (std::size_t i = 0; i < subs.size(); ++i)
      if (probed[i] && !WriteProbeFile(probeDir + "/" + subs[i].second, kProbes[probeOf(i)])) probed[i] = false;
    // The library's own chip name (the detected chips are its storage), pointed at the probe
    // files for these calls: an input named in a compute line is read from there as well.
    auto* libraryName = const_cast<sensors_chip_name*>(name);
    char* const realPath = libraryName->path;
    libraryName->path = probeDir.data();
    for (std::size_t i = 0; i < subs.size(); ++i)
      if (probed[i] && sensors_get_value(name, subs[i].first, &values[i][probeOf(i)]) != 0) probed[i] = false;
    libraryName->path = realPath;
  }
  if (haveDir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  const std::string path = name->path;
  for (std::size_t i = 0; i < subs.size(); ++i) {
    FileReader& reader = files->bySubfeature[static_cast<std::size_t>(subs[i].first)];
    if (probed[i]) {
      double probe[std::size(kProbes)];
      std::copy(values[i].begin(), values[i].end(), probe);
      const int fd = reader.fd;
      reader = FitForm(probe);
      reader.fd = fd;
    }
    if (reader.form == ValueForm::Library || reader.fd >= 0) continue;
    if (keptFiles.fetch_add(1, std::memory_order_relaxed) >= kMaxKeptFiles ||
        (reader.fd = ::open((path + "/" + subs[i].second).c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
      keptFiles.fetch_sub(1, std::memory_order_relaxed);
      reader.form = ValueForm::Library;
      continue;
    }
    if (files->watchFd < 0) files->watchFd = reader.fd;
  }
  return files;
}

// The largest raw number read here; beyond it a double may not hold the integer exactly.
constexpr long long kMaxExactRaw = 999999999999999;  // 15 digits

// The raw integer of a value file read at offset 0 (sysfs makes the text afresh there); false
// for anything but one decimal integer with blanks around it, which the library then reads.
bool ReadRaw(int fd, long long& raw) {
  char buffer[64];
  ssize_t count;
  do {
    count = ::pread(fd, buffer, sizeof buffer, 0);
  } while (count < 0 && errno == EINTR);
  if (count <= 0 || static_cast<std::size_t>(count) == sizeof buffer) return false;
  std::string_view text(buffer, static_cast<std::size_t>(count));
  const auto blank = [](char ch) { return ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty() || text.front() == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), raw);
  return error == std::errc() && end == text.data() + text.size() && raw <= kMaxExactRaw && raw >= -kMaxExactRaw;
}

// Whether the chip's files are still the ones opened (a regular file removed while open keeps
// its contents; a removed sysfs file fails its read instead).
bool StillThere(int fd) {
  if (fd < 0) return true;
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}
bool FilesStillThere(const KernelFiles& files) { return StillThere(files.watchFd); }
bool FileStillThere(const KernelFiles& files, int number) {
  return number < 0 || static_cast<std::size_t>(number) >= files.bySubfeature.size() ||
         StillThere(files.bySubfeature[static_cast<std::size_t>(number)].fd);
}

// One value as sensors_get_value gives it: from the open file where the probe learnt the form,
// else (or when that read fails) through the library. Called under the lock.
int GetValue(const sensors_chip_name* name, const KernelFiles* files, bool filesThere, int number, double& value) {
  if (files != nullptr && filesThere && number >= 0 && static_cast<std::size_t>(number) < files->bySubfeature.size()) {
    const FileReader& reader = files->bySubfeature[static_cast<std::size_t>(number)];
    long long raw = 0;
    if (reader.form != ValueForm::Library && reader.fd >= 0 && ReadRaw(reader.fd, raw)) {
      value = reader.Apply(static_cast<double>(raw));
      return 0;
    }
  }
  return sensors_get_value(name, number, &value);
}

// Whether the configuration's compute line changes this voltage: the library's value against
// the file's own millivolts (read around it, so a value that moved in between is not taken
// for a computation).
bool IsComputed(const sensors_chip_name* name, const HwmonSensor& sensor) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    long long before = 0;
    long long after = 0;
    double value = 0;
    if (ReadSysfsInteger(sensor.inputPath.c_str(), before) != ReadStatus::Ok ||
        sensors_get_value(name, sensor.subfeature, &value) != 0 ||
        ReadSysfsInteger(sensor.inputPath.c_str(), after) != ReadStatus::Ok) {
      return false;
    }
    if (before == after) return value != static_cast<double>(before) / 1000.0;
  }
  return false;
}

// The unit and the value's subfeature of every kind of input shown.
struct InputKind {
  sensors_feature_type feature;
  InputUnit unit;
  sensors_subfeature_type input;
  sensors_subfeature_type fallback;  // when input is not given (power: the average)
  sensors_subfeature_type min, max, crit;
};
constexpr sensors_subfeature_type kNone = SENSORS_SUBFEATURE_UNKNOWN;
constexpr InputKind kInputKinds[] = {
    {SENSORS_FEATURE_TEMP, InputUnit::Celsius, SENSORS_SUBFEATURE_TEMP_INPUT, kNone, SENSORS_SUBFEATURE_TEMP_MIN,
     SENSORS_SUBFEATURE_TEMP_MAX, SENSORS_SUBFEATURE_TEMP_CRIT},
    {SENSORS_FEATURE_FAN, InputUnit::Rpm, SENSORS_SUBFEATURE_FAN_INPUT, kNone, SENSORS_SUBFEATURE_FAN_MIN,
     SENSORS_SUBFEATURE_FAN_MAX, kNone},
    {SENSORS_FEATURE_IN, InputUnit::Volts, SENSORS_SUBFEATURE_IN_INPUT, kNone, SENSORS_SUBFEATURE_IN_MIN,
     SENSORS_SUBFEATURE_IN_MAX, SENSORS_SUBFEATURE_IN_CRIT},
    {SENSORS_FEATURE_POWER, InputUnit::Watts, SENSORS_SUBFEATURE_POWER_INPUT, SENSORS_SUBFEATURE_POWER_AVERAGE, kNone,
     SENSORS_SUBFEATURE_POWER_MAX, SENSORS_SUBFEATURE_POWER_CRIT},
    {SENSORS_FEATURE_CURR, InputUnit::Amperes, SENSORS_SUBFEATURE_CURR_INPUT, kNone, SENSORS_SUBFEATURE_CURR_MIN,
     SENSORS_SUBFEATURE_CURR_MAX, SENSORS_SUBFEATURE_CURR_CRIT},
    {SENSORS_FEATURE_ENERGY, InputUnit::Joules, SENSORS_SUBFEATURE_ENERGY_INPUT, kNone, kNone, kNone, kNone},
    {SENSORS_FEATURE_HUMIDITY, InputUnit::Percent, SENSORS_SUBFEATURE_HUMIDITY_INPUT, kNone, kNone, kNone, kNone},
};

int SubfeatureNumber(const sensors_chip_name* name, const sensors_feature* feature, sensors_subfeature_type type) {
  if (type == kNone) return -1;
  const sensors_subfeature* sub = sensors_get_subfeature(name, feature, type);
  return sub != nullptr && (sub->flags & SENSORS_MODE_R) ? sub->number : -1;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Every input of the chip whose kind has a unit, with its limits and alarm flags.
std::vector<ChipInput> InputsOf(const sensors_chip_name* name) {
  std::vector<ChipInput> inputs;
  int f = 0;
  while (const sensors_feature* feature = sensors_get_features(name, &f)) {
    const InputKind* kind = nullptr;
    for (const InputKind& k : kInputKinds)
      if (k.feature == feature->type) kind = &k;
    if (kind == nullptr || feature->name == nullptr) continue;
    ChipInput input;
    input.name = feature->name;
    input.unit = kind->unit;
    input.input = SubfeatureNumber(name, feature, kind->input);
    if (input.input < 0) input.input = SubfeatureNumber(name, feature, kind->fallback);
    if (input.input < 0) continue;
    input.min = SubfeatureNumber(name, feature, kind->min);
    input.max = SubfeatureNumber(name, feature, kind->max);
    input.crit = SubfeatureNumber(name, feature, kind->crit);
    std::size_t alarms = 0;
    int s = 0;
    while (const sensors_subfeature* sub = sensors_get_all_subfeatures(name, feature, &s)) {
      if (alarms < input.alarms.size() && sub->name != nullptr && (sub->flags & SENSORS_MODE_R) &&
          EndsWith(sub->name, "_alarm"))
        input.alarms[alarms++] = sub->number;
    }
    if (char* label = sensors_get_label(name, feature)) {
      if (input.name != label) input.label = label;
      std::free(label);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

HwmonChip ChipFrom(const sensors_chip_name* name) {
  namespace fs = std::filesystem;
  HwmonChip chip;
  chip.handle = name;
  chip.name = name->prefix ? name->prefix : "";
  char buffer[kChipNameBuffer] = {};
  const int length = sensors_snprintf_chip_name(buffer, sizeof buffer, name);
  if (length > 0) chip.stableName.assign(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
  if (chip.stableName.empty()) chip.stableName = chip.name;

  // The hwmonN entry: the library's path, or its parent where the attributes sit on the device.
  const fs::path path = name->path ? name->path : "";
  const fs::path entry = path.filename() == "device" ? path.parent_path() : path;
  chip.dirName = entry.filename().string();
  chip.entryPath = entry.string();
  chip.hwmonIndex = NumberAfter(chip.dirName, "hwmon").value_or(-1);
  std::error_code error;
  const fs::path device = fs::canonical(entry / "device", error);
  if (!error) chip.device = device.filename().string();

  int f = 0;
  while (const sensors_feature* feature = sensors_get_features(name, &f)) {
    sensors_subfeature_type inputType{};
    const std::optional<SensorKind> kind = KindOf(feature->type, inputType);
    if (!kind || feature->name == nullptr) continue;
    const sensors_subfeature* input = sensors_get_subfeature(name, feature, inputType);
    if (input == nullptr || input->name == nullptr) continue;
    HwmonSensor sensor;
    sensor.kind = *kind;
    sensor.name = feature->name;
    sensor.index = NumberAfter(sensor.name, KindPrefix(*kind)).value_or(-1);
    sensor.subfeature = input->number;
    sensor.inputPath = (path / input->name).string();
    if (char* label = sensors_get_label(name, feature)) {
      // The library answers with the feature's own name when nobody labelled it.
      if (sensor.name != label) sensor.label = label;
      std::free(label);
    }
    if (sensor.kind == SensorKind::Voltage) sensor.computed = IsComputed(name, sensor);
    chip.sensors.push_back(std::move(sensor));
  }
  std::sort(chip.sensors.begin(), chip.sensors.end(), [](const HwmonSensor& a, const HwmonSensor& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
  });
  chip.inputs = InputsOf(name);
  std::vector<int> numbers;
  for (const HwmonSensor& sensor : chip.sensors) numbers.push_back(sensor.subfeature);
  for (const ChipInput& input : chip.inputs) {
    for (const int number : {input.input, input.min, input.max, input.crit}) numbers.push_back(number);
    for (const int alarm : input.alarms) numbers.push_back(alarm);
  }
  chip.files = OpenKernelFiles(name, numbers);
  return chip;
}

}  // namespace

KernelScan ScanKernelSensors(const std::string& configFile) {
  const std::lock_guard lock(libraryMutex);
  KernelScan scan;
  scan.configProblem = InitLibrary(configFile);
  scan.generation = ++libraryGeneration;
  if (!libraryInitialised) return scan;
  int c = 0;
  while (const sensors_chip_name* name = sensors_get_detected_chips(nullptr, &c)) scan.chips.push_back(ChipFrom(name));
  std::stable_sort(scan.chips.begin(), scan.chips.end(),
                   [](const HwmonChip& a, const HwmonChip& b) { return a.hwmonIndex < b.hwmonIndex; });
  return scan;
}

KernelRead ReadKernelValue(const KernelScan& scan, const HwmonChip& chip, const HwmonSensor& sensor, double& value) {
  const std::lock_guard lock(libraryMutex);
  if (!libraryInitialised || scan.generation != libraryGeneration) return KernelRead::Stale;
  const KernelFiles* files = chip.files.get();
  const int result = GetValue(static_cast<const sensors_chip_name*>(chip.handle), files,
                              files != nullptr && FileStillThere(*files, sensor.subfeature), sensor.subfeature, value);
  if (result == 0) return KernelRead::Ok;
  // The library could not open the file: the chip went away.
  return result == -SENSORS_ERR_KERNEL ? KernelRead::Gone : KernelRead::Failed;
}

KernelRead ReadKernelInputs(const KernelScan& scan, std::vector<SensorInputValue>& values, bool withLimits) {
  const std::lock_guard lock(libraryMutex);
  if (!libraryInitialised || scan.generation != libraryGeneration) return KernelRead::Stale;
  KernelRead status = KernelRead::Ok;
  std::size_t i = 0;
  for (const HwmonChip& chip : scan.chips) {
    const auto* name = static_cast<const sensors_chip_name*>(chip.handle);
    const KernelFiles* files = chip.files.get();
    const bool filesThere = files != nullptr && FilesStillThere(*files);
    const auto get = [&](const sensors_chip_name* chipName, int number) -> std::optional<double> {
      double value = 0;
      if (number < 0 || GetValue(chipName, files, filesThere, number, value) != 0 || !std::isfinite(value))
        return std::nullopt;
      return value;
    };
    for (const ChipInput& input : chip.inputs) {
      if (i >= values.size()) return KernelRead::Failed;
      SensorInputValue& v = values[i++];
      double value = 0;
      const int result = GetValue(name, files, filesThere, input.input, value);
      v.value = result == 0 && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
      if (result == -SENSORS_ERR_KERNEL) status = KernelRead::Gone;
      v.alarm = false;
      for (int alarm : input.alarms) {
        if (alarm < 0) break;
        if (const auto flag = get(name, alarm); flag && *flag != 0) v.alarm = true;
      }
      if (withLimits) {
        v.min = get(name, input.min);
        v.max = get(name, input.max);
        v.crit = get(name, input.crit);
      }
    }
  }
  return status;
}

ValueRead ValueReadOf(const HwmonChip& chip, int subfeature) {
  const KernelFiles* files = chip.files.get();
  if (files == nullptr || subfeature < 0 || static_cast<std::size_t>(subfeature) >= files->bySubfeature.size())
    return ValueRead::Library;
  const FileReader& reader = files->bySubfeature[static_cast<std::size_t>(subfeature)];
  return reader.fd >= 0 ? reader.form : ValueRead::Library;
}

std::vector<std::string> ListHwmonEntries() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(kHwmonClass);
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace hwmon
