// SPDX-License-Identifier: GPL-3.0-or-later
// The export of readings: the text formats' escaping, the --serve address, and the HTTP server
// against well-behaved and hostile clients (answers, limits, deadlines, the cap on connections).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ExportServer.h"
#include "MetricsServer.h"
#include "ReadingsExport.h"
#include "SettingsRecord.h"

namespace {

// --- --serve addresses ---------------------------------------------------------------------------

struct AddressCase {
  const char* text;
  bool valid;
  const char* address;  // as QHostAddress prints it
  int port;
};

class ServeAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServeAddressTest, ParsesOrRejects) {
  const AddressCase& c = GetParam();
  std::string error;
  const std::optional<ServeAddress> where = ParseServeAddress(c.text, error);
  ASSERT_EQ(where.has_value(), c.valid) << c.text << ": " << error;
  if (!c.valid) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(where->address.toString().toStdString(), c.address);
  EXPECT_EQ(where->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServeAddressTest,
    ::testing::Values(AddressCase{"", true, "127.0.0.1", 9873}, AddressCase{"9100", true, "127.0.0.1", 9100},
                      AddressCase{"0.0.0.0:9873", true, "0.0.0.0", 9873},
                      AddressCase{"192.168.1.5", true, "192.168.1.5", 9873},
                      AddressCase{"[::1]:9000", true, "::1", 9000}, AddressCase{"::", true, "::", 9873},
                      AddressCase{"127.0.0.1:0", true, "127.0.0.1", 0},
                      AddressCase{"localhost:9873", false, "", 0},  // no name look-up
                      AddressCase{"127.0.0.1:65536", false, "", 0}, AddressCase{"127.0.0.1:", false, "", 0},
                      AddressCase{"127.0.0.1:9x", false, "", 0}, AddressCase{"[::1", false, "", 0},
                      AddressCase{"[::1]9000", false, "", 0}, AddressCase{"300.1.1.1:80", false, "", 0}));

// --- the text formats ----------------------------------------------------------------------------

ExportSnapshot OddSnapshot() {
  ExportSnapshot s;
  s.readings.chipPresent = true;
  s.readings.Set(ReadingId::CpuTemp, 41.0);
  s.readings[ReadingId::MbTemp].state = ReadingState::Timeout;
  // Chip names come from files: quotes, backslashes, line feeds and bytes that are not UTF-8.
  s.sensors[IndexOf(ReadingId::CpuTemp)] = "we\"ird\\chip\n/temp1";
  s.sensors[IndexOf(ReadingId::MbTemp)] = std::string("bad\xFF\xC3(/temp2");
  s.source = "hwmon: \"x\"";
  s.cycle = 7;
  return s;
}

TEST(ExportText, EscapesSensorNamesInJsonAndLabels) {
  const ExportSnapshot s = OddSnapshot();
  const std::string json = ReadingsJson(s);
  EXPECT_NE(json.find(R"("sensor": "we\"ird\\chip\n/temp1")"), std::string::npos) << json;
  EXPECT_NE(json.find("\"sensor\": \"bad\xEF\xBF\xBD\xEF\xBF\xBD(/temp2\""), std::string::npos) << json;
  EXPECT_NE(json.find(R"("source": "hwmon: \"x\"")"), std::string::npos);
  EXPECT_NE(json.find(R"("mb_temp": {"value": null, "unit": "°C", "status": "T/O")"), std::string::npos) << json;

  const std::string text = PrometheusText(&s, "1.0.0");
  EXPECT_NE(text.find(R"(varno_temperature_celsius{reading="cpu_temp",sensor="we\"ird\\chip\n/temp1"} 41)"),
            std::string::npos)
      << text;
  // A reading without a value has no sample, only its status.
  EXPECT_EQ(text.find("varno_temperature_celsius{reading=\"mb_temp\""), std::string::npos);
  EXPECT_NE(text.find("varno_reading_timeout{reading=\"mb_temp\",sensor=\"bad\xEF\xBF\xBD\xEF\xBF\xBD(/temp2\"} 1"),
            std::string::npos);
  EXPECT_NE(text.find("varno_cycles_total 7\n"), std::string::npos);
  // Every line is a comment or a sample: no raw line feed escaped into a new line.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("varno_", 0) == 0) << line;
    start = end + 1;
  }
}

// A source with the sensors the test names (empty: none) and the readings it is given.
class NamedSource final : public ReadingSource {
 public:
  explicit NamedSource(std::string cpuSensor) : cpuSensor_(std::move(cpuSensor)) {}
  Readings Read() override { return {}; }
  std::string Describe() const override { return "named"; }
  std::string SensorName(ReadingId id) const override { return id == ReadingId::CpuTemp ? cpuSensor_ : ""; }

 private:
  std::string cpuSensor_;
};

// The chip is present only when something stands behind a reading: a sensor or a value. A
// kernel without any hwmon driver (an empty class) says "present" with nothing at all.
TEST(ExportText, ChipPresentNeedsASensorOrAValue) {
  const struct {
    const char* name;
    bool sourceSaysPresent;
    const char* cpuSensor;
    std::optional<double> cpuValue;
    const char* gauge;
  } cases[] = {
      {"EmptyHwmonClass", true, "", std::nullopt, "varno_chip_present 0\n"},
      {"SensorWithoutValue", true, "coretemp/temp1", std::nullopt, "varno_chip_present 1\n"},
      {"ValueWithoutSensorName", true, "", 45.0, "varno_chip_present 1\n"},
      {"ChipAbsent", false, "coretemp/temp1", std::nullopt, "varno_chip_present 0\n"},
  };
  for (const auto& c : cases) {
    Readings readings;
    readings.chipPresent = c.sourceSaysPresent;
    if (c.cpuValue) readings.Set(ReadingId::CpuTemp, *c.cpuValue);
    const ExportSnapshot s = MakeExportSnapshot(readings, NamedSource(c.cpuSensor), Settings, 1);
    EXPECT_NE(PrometheusText(&s, "1.0.0").find(c.gauge), std::string::npos) << c.name;
    EXPECT_NE(ReadingsJson(s).find(std::string("\"chip_present\": ") + (c.gauge[19] == '1' ? "true" : "false")),
              std::string::npos)
        << c.name;
  }
}

// --- every input of every device -------------------------------------------------------------

// A snapshot of one board chip with one input, as a scan and a pass would leave it.
ExportSnapshot OneInputSnapshot(InputUnit unit, const std::string& label, const SensorInputValue& value,
                                bool hasAlarm) {
  auto layout = std::make_shared<SensorInputLayout>();
  layout->devices.push_back({"nct6798-isa-0290", "nct6798", "", "", "Mainboard (nct6798)"});
  SensorInputInfo info;
  info.name = unit == InputUnit::Rpm ? "fan2" : unit == InputUnit::Volts ? "in0" : unit == InputUnit::Watts ? "power1"
                                                                                                              : "temp1";
  info.label = label;
  info.unit = unit;
  info.hasMin = value.min.has_value();
  info.hasMax = value.max.has_value();
  info.hasCrit = value.crit.has_value();
  info.hasAlarm = hasAlarm;
  layout->inputs.push_back(info);
  ExportSnapshot s;
  s.readings.chipPresent = true;
  s.cycle = 3;
  s.inputs = {layout, {value}};
  return s;
}

struct InputCase {
  const char* name;
  InputUnit unit;
  std::string label;
  SensorInputValue value;
  bool hasAlarm;
  std::vector<std::string> metricsHave;   // whole lines
  std::vector<std::string> metricsLack;   // parts of lines
  std::vector<std::string> jsonHas;       // parts of the input's line
};

class ExportInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(ExportInputTest, MetricsAndJson) {
  const InputCase& c = GetParam();
  const ExportSnapshot s = OneInputSnapshot(c.unit, c.label, c.value, c.hasAlarm);
  const std::string text = PrometheusText(&s, "1.0.0");
  for (const std::string& line : c.metricsHave)
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << c.name << ": no line " << line << "\n" << text;
  for (const std::string& part : c.metricsLack)
    EXPECT_EQ(text.find(part), std::string::npos) << c.name << ": unexpected " << part << "\n" << text;

  const std::string json = ReadingsJson(s);
  for (const std::string& part : c.jsonHas)
    EXPECT_NE(json.find(part), std::string::npos) << c.name << ": no " << part << "\n" << json;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << c.name << ": " << error.errorString().toStdString() << json;
  // The readings stay where they were; the device and its input follow them.
  EXPECT_TRUE(doc.object().value("readings").isObject()) << c.name;
  const QJsonArray inputs = doc.object().value("sensors").toArray().at(0).toObject().value("inputs").toArray();
  ASSERT_EQ(inputs.size(), 1) << c.name << json;
  EXPECT_EQ(inputs.at(0).toObject().value("label").toString().toStdString(), c.label) << c.name;
}

SensorInputValue Value(std::optional<double> value, std::optional<double> min = {}, std::optional<double> max = {},
                       std::optional<double> crit = {}, bool alarm = false) {
  SensorInputValue v;
  v.value = value;
  v.min = min;
  v.max = max;
  v.crit = crit;
  v.alarm = alarm;
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExportInputTest,
    ::testing::Values(
        // The sensor's own precision, not the window's whole degrees.
        InputCase{"tenths",
                  InputUnit::Celsius,
                  "CPUTIN",
                  Value(36.5),
                  false,
                  {R"(varno_sensor_temperature_celsius{chip="nct6798-isa-0290",sensor="temp1",label="CPUTIN"} 36.5)",
                   "# TYPE varno_sensor_temperature_celsius gauge"},
                  {"varno_sensor_temperature_limit_celsius", "varno_sensor_alarm", "varno_sensor_fan_rpm"},
                  {R"({"sensor": "temp1", "label": "CPUTIN", "unit": "°C", "value": 36.5})",
                   R"x({"chip": "nct6798-isa-0290", "driver": "nct6798", "kind": "Mainboard (nct6798)", "model": null,)x"}},
        // A compute line's arithmetic leaves noise below the kernel's millivolts.
        InputCase{"compute noise",
                  InputUnit::Volts,
                  "Vcore",
                  Value(1.2320000000004),
                  false,
                  {R"(varno_sensor_voltage_volts{chip="nct6798-isa-0290",sensor="in0",label="Vcore"} 1.232)"},
                  {"1.2320000"},
                  {R"("unit": "V", "value": 1.232})"}},
        InputCase{"microwatts",
                  InputUnit::Watts,
                  "",
                  Value(12.345678),
                  false,
                  {R"(varno_sensor_power_watts{chip="nct6798-isa-0290",sensor="power1",label=""} 12.345678)"},
                  {},
                  {R"({"sensor": "power1", "label": null, "unit": "W", "value": 12.345678})"}},
        // A graphics card's fan gives its duty, not a speed: a family of its own, whole percent.
        InputCase{"fan duty",
                  InputUnit::Duty,
                  "Fan",
                  Value(30),
                  false,
                  {R"(varno_sensor_fan_duty_percent{chip="nct6798-isa-0290",sensor="temp1",label="Fan"} 30)"},
                  {"varno_sensor_fan_rpm", "varno_sensor_humidity_percent"},
                  {R"("unit": "%", "value": 30})"}},
        InputCase{"label escaped",
                  InputUnit::Rpm,
                  "Fan \"A\"\\B\nC",
                  Value(1200),
                  false,
                  {R"(varno_sensor_fan_rpm{chip="nct6798-isa-0290",sensor="fan2",label="Fan \"A\"\\B\nC"} 1200)"},
                  {},
                  {R"("label": "Fan \"A\"\\B\nC", "unit": "rpm", "value": 1200})"}},
        // No value this pass: no sample, but the limits and the alarm flag still.
        InputCase{"missing value with limits",
                  InputUnit::Celsius,
                  "SYSTIN",
                  Value(std::nullopt, 5, 80.5, 95, true),
                  true,
                  {R"(varno_sensor_temperature_limit_celsius{chip="nct6798-isa-0290",sensor="temp1",label="SYSTIN",limit="min"} 5)",
                   R"(varno_sensor_temperature_limit_celsius{chip="nct6798-isa-0290",sensor="temp1",label="SYSTIN",limit="max"} 80.5)",
                   R"(varno_sensor_temperature_limit_celsius{chip="nct6798-isa-0290",sensor="temp1",label="SYSTIN",limit="crit"} 95)",
                   R"(varno_sensor_alarm{chip="nct6798-isa-0290",sensor="temp1",label="SYSTIN"} 1)"},
                  {"varno_sensor_temperature_celsius{"},
                  {R"("value": null, "min": 5, "max": 80.5, "crit": 95, "alarm": true})"}},
        // Only the limits the chip gives; a flag that is not set reads 0.
        InputCase{"one limit, alarm clear",
                  InputUnit::Rpm,
                  "CPU Fan",
                  Value(850, 600, std::nullopt, std::nullopt, false),
                  true,
                  {R"(varno_sensor_fan_limit_rpm{chip="nct6798-isa-0290",sensor="fan2",label="CPU Fan",limit="min"} 600)",
                   R"(varno_sensor_alarm{chip="nct6798-isa-0290",sensor="fan2",label="CPU Fan"} 0)"},
                  {R"(limit="max")", R"(limit="crit")"},
                  {R"("value": 850, "min": 600, "alarm": false})"}},
        // A driver's nonsense is no value.
        InputCase{"out of range",
                  InputUnit::Celsius,
                  "AUXTIN",
                  Value(1e300),
                  false,
                  {"# TYPE varno_sensor_temperature_celsius gauge"},
                  {"varno_sensor_temperature_celsius{", "e+"},
                  {R"("value": null})"}}),
    [](const ::testing::TestParamInfo<InputCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Devices in the layout's order, each with its own inputs; a device without any keeps an empty list.
TEST(ExportText, InputsGroupedByDevice) {
  auto layout = std::make_shared<SensorInputLayout>();
  layout->devices = {{"coretemp-isa-0000", "coretemp", "", "", "CPU"},
                     {"acpitz-acpi-0", "acpitz", "", "", "acpitz"},
                     {"nvme-pci-0100", "nvme", "", "Disk 990", "Drive"}};
  const auto input = [](std::uint32_t device, const char* name, const char* label) {
    SensorInputInfo info;
    info.device = device;
    info.name = name;
    info.label = label;
    return info;
  };
  layout->inputs = {input(0, "temp1", "Package id 0"), input(0, "temp2", "Core 0"), input(2, "temp1", "Composite")};
  ExportSnapshot s;
  s.inputs = {layout, {Value(52), Value(49.75), Value(38.85)}};
  const std::string json = ReadingsJson(s);
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
  const QJsonArray devices = doc.object().value("sensors").toArray();
  ASSERT_EQ(devices.size(), 3) << json;
  const int expected[] = {2, 0, 1};
  for (int d = 0; d < 3; ++d) {
    const QJsonObject device = devices.at(d).toObject();
    EXPECT_EQ(device.value("chip").toString().toStdString(), layout->devices[d].chip);
    EXPECT_EQ(device.value("inputs").toArray().size(), expected[d]) << json;
  }
  EXPECT_EQ(devices.at(2).toObject().value("model").toString(), QStringLiteral("Disk 990"));
  EXPECT_EQ(devices.at(0).toObject().value("inputs").toArray().at(1).toObject().value("value").toDouble(), 49.75);

  // The same sensor name on two chips makes two series, told apart by the chip.
  const std::string text = PrometheusText(&s, "1.0.0");
  EXPECT_NE(text.find("\nvarno_sensor_temperature_celsius{chip=\"coretemp-isa-0000\",sensor=\"temp1\",label=\"Package id 0\"} 52\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nvarno_sensor_temperature_celsius{chip=\"nvme-pci-0100\",sensor=\"temp1\",label=\"Composite\"} 38.85\n"),
            std::string::npos)
      << text;
}

// Sources without such inputs (the LM78 ports) keep the text they had: no new key, no new family.
TEST(ExportText, NoInputsNoNewKeysOrFamilies) {
  const ExportSnapshot s = OddSnapshot();
  EXPECT_EQ(ReadingsJson(s).find("\"sensors\""), std::string::npos);
  EXPECT_TRUE(ReadingsJson(s).ends_with("\n  }\n}\n"));
  EXPECT_EQ(PrometheusText(&s, "1.0.0").find("varno_sensor_"), std::string::npos);
}

TEST(ExportText, BeforeTheFirstCycleOnlyBuildInfoAndCounter) {
  EXPECT_EQ(PrometheusText(nullptr, "1.0.0"),
            "# HELP varno_cycles_total Monitoring cycles completed since the program started.\n"
            "# TYPE varno_cycles_total counter\n"
            "varno_cycles_total 0\n"
            "# HELP varno_build_info The program's version; always 1.\n"
            "# TYPE varno_build_info gauge\n"
            "varno_build_info{version=\"1.0.0\"} 1\n");
}

// --- the server ----------------------------------------------------------------------------------

// A server on a free loopback port with small limits, over a snapshot the test publishes.
class ServerTest : public ::testing::Test {
 protected:
  static constexpr int kTimeoutMs = 600;
  static constexpr int kMaxConnections = 8;
  static constexpr int kMaxRequestBytes = 1024;

  void SetUp() override {
    server_ = std::make_unique<MetricsServer>(latest_, "9.9.9",
                                              MetricsServer::Limits{kMaxConnections, kMaxRequestBytes, kTimeoutMs});
    std::string error;
    ServeAddress where;
    where.port = 0;
    ASSERT_TRUE(server_->Start(where, error)) << error;
    ASSERT_NE(server_->Port(), 0);
  }

  std::unique_ptr<QTcpSocket> Connect() {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server_->Port());
    EXPECT_TRUE(socket->waitForConnected(2000));
    return socket;
  }

  // Sends request and reads until the server closes; the whole answer.
  QByteArray Exchange(const QByteArray& request, int waitMs = 3000) {
    auto socket = Connect();
    socket->write(request);
    socket->waitForBytesWritten(1000);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (socket->state() == QAbstractSocket::ConnectedState && timer.elapsed() < waitMs) {
      socket->waitForReadyRead(100);
      answer += socket->readAll();
    }
    answer += socket->readAll();
    return answer;
  }

  // Waits until the server holds at most n connections (its thread closes them).
  bool OpenFallsTo(int n, int waitMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs) {
      if (server_->OpenConnections() <= n) return true;
      QThread::msleep(10);
    }
    return server_->OpenConnections() <= n;
  }

  std::shared_ptr<LatestSnapshot> latest_ = std::make_shared<LatestSnapshot>();
  std::unique_ptr<MetricsServer> server_;
};

struct RequestCase {
  const char* name;
  QByteArray request;
  const char* statusLine;
  const char* bodyPart;  // a piece of the body, or nullptr for none
};

class ServerRequestTest : public ServerTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ServerRequestTest, Answers) {
  ExportSnapshot s;
  s.readings.chipPresent = true;
  s.readings.Set(ReadingId::FanCpu, 2410.0);
  s.sensors[IndexOf(ReadingId::FanCpu)] = "lm78/fan2";
  s.cycle = 3;
  latest_->Publish(s);
  const RequestCase& c = GetParam();
  const QByteArray answer = Exchange(c.request);
  EXPECT_TRUE(answer.startsWith(c.statusLine)) << answer.left(200).toStdString();
  if (c.bodyPart) {
    EXPECT_TRUE(answer.contains(c.bodyPart)) << answer.toStdString();
  }
  EXPECT_TRUE(OpenFallsTo(0, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServerRequestTest,
    ::testing::Values(
        RequestCase{"metrics", "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK",
                    "varno_fan_rpm{reading=\"fan_cpu\",sensor=\"lm78/fan2\"} 2410\n"},
        RequestCase{"metricsQuery", "GET /metrics?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "varno_cycles_total 3"},
        RequestCase{"json", "GET /readings.json HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK",
                    "\"fan_cpu\": {\"value\": 2410, \"unit\": \"rpm\""},
        RequestCase{"head", "HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", nullptr},
        RequestCase{"otherPath", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", nullptr},
        RequestCase{"traversal", "GET /../metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", nullptr},
        RequestCase{"post", "POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 405", nullptr},
        RequestCase{"garbage", "\x01\x02\x03\r\n\r\n", "HTTP/1.1 400 Bad Request", nullptr},
        RequestCase{"bareLineFeeds", "GET /metrics HTTP/1.1\n\n", "HTTP/1.1 200 OK", "varno_build_info"},
        RequestCase{"longLine", "GET /" + QByteArray(1 << 20, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414", nullptr},
        RequestCase{"endlessHeader", "GET /metrics HTTP/1.1\r\n" + QByteArray(64 * 1024, 'h'), "HTTP/1.1 431",
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A scrape right after a start waits for the first cycle and gets its readings; with no cycle
// within half the deadline it gets what there is.
TEST_F(ServerTest, RequestBeforeTheFirstCycleIsAnsweredWithIt) {
  QTimer::singleShot(100, [this] {  // within the hold (half of kTimeoutMs)
    ExportSnapshot s;
    s.readings.chipPresent = true;
    s.readings.Set(ReadingId::FanCpu, 2410.0);
    s.cycle = 1;
    latest_->Publish(s);
  });
  QByteArray json;
  std::thread client([&] { json = Exchange("GET /readings.json HTTP/1.1\r\n\r\n"); });
  while (!latest_->Get()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  client.join();
  EXPECT_TRUE(json.startsWith("HTTP/1.1 200")) << json.left(200).toStdString();
  EXPECT_TRUE(json.contains("\"fan_cpu\": {\"value\": 2410")) << json.toStdString();
}

TEST_F(ServerTest, WithoutAnyCycleTheHeldRequestGetsWhatThereIs) {
  EXPECT_TRUE(Exchange("GET /readings.json HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 503"));
  EXPECT_TRUE(Exchange("GET /metrics HTTP/1.1\r\n\r\n").contains("varno_cycles_total 0\n"));
}

TEST_F(ServerTest, AnswersTheLatestPublishedCycle) {
  for (std::uint64_t cycle : {1u, 2u, 5u}) {
    ExportSnapshot s;
    s.cycle = cycle;
    latest_->Publish(s);
    EXPECT_TRUE(Exchange("GET /metrics HTTP/1.1\r\n\r\n").contains("varno_cycles_total " + QByteArray::number(cycle) + "\n"));
  }
}

// A client that connects and sends nothing, or half a request, is cut off at the deadline.
TEST_F(ServerTest, SilentAndSlowClientsAreClosedAtTheDeadline) {
  auto silent = Connect();
  auto slow = Connect();
  slow->write("GET /met");
  slow->flush();
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(OpenFallsTo(2, 1000));
  while (timer.elapsed() < kTimeoutMs * 4 && (silent->state() == QAbstractSocket::ConnectedState ||
                                              slow->state() == QAbstractSocket::ConnectedState)) {
    silent->waitForDisconnected(50);
    slow->waitForDisconnected(50);
  }
  EXPECT_EQ(silent->state(), QAbstractSocket::UnconnectedState);
  EXPECT_EQ(slow->state(), QAbstractSocket::UnconnectedState);
  EXPECT_GE(timer.elapsed(), kTimeoutMs / 2);
  EXPECT_TRUE(OpenFallsTo(0, 1000));
}

// Idle connections beyond the cap push out the oldest idle ones: the server never holds more
// than the cap, and a client that asks at once is answered before any deadline.
TEST_F(ServerTest, IdleConnectionsBeyondTheCapDoNotLockOutARequest) {
  latest_->Publish(ExportSnapshot{});  // a cycle has run: nothing waits for the first one
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < kMaxConnections * 4; ++i) idle.push_back(Connect());
  QThread::msleep(100);
  EXPECT_LE(server_->OpenConnections(), kMaxConnections);
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(Exchange("GET /metrics HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK"));
  EXPECT_LT(timer.elapsed(), kTimeoutMs / 2);
  EXPECT_TRUE(OpenFallsTo(0, kTimeoutMs * 4));
}

// A client that asks and never reads: once the kernel's socket buffers are full the rest of
// the answer waits on the server, and the deadline frees the connection all the same (the client
// gets only part of the answer).
TEST(ServerDeadline, AClientThatReadsNothingIsCutOffAtTheDeadline) {
  constexpr int kTimeoutMs = 1500;
  auto latest = std::make_shared<LatestSnapshot>();
  ExportSnapshot s;
  s.source = std::string(6 << 20, 's');  // more than the loopback's socket buffers hold
  latest->Publish(s);
  const std::size_t answerBytes = ReadingsJson(s).size();
  MetricsServer server(latest, "9.9.9", MetricsServer::Limits{8, 1024, kTimeoutMs});
  std::string error;
  ServeAddress where;
  where.port = 0;
  ASSERT_TRUE(server.Start(where, error)) << error;

  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server.Port());
  ASSERT_TRUE(client.waitForConnected(2000));
  QElapsedTimer timer;
  timer.start();
  while (server.OpenConnections() == 0 && timer.elapsed() < 2000) QThread::msleep(1);
  ASSERT_EQ(server.OpenConnections(), 1);
  client.write("GET /readings.json HTTP/1.1\r\n\r\n");
  client.flush();
  // Formatting the large answer takes a while in the sanitizer builds.
  while (server.OpenConnections() > 0 && timer.elapsed() < kTimeoutMs * 8) QThread::msleep(10);
  EXPECT_EQ(server.OpenConnections(), 0);
  // Held until the deadline: an answer that had gone through whole would have ended it sooner.
  EXPECT_GE(timer.elapsed(), kTimeoutMs * 9 / 10) << "the answer (" << answerBytes << " bytes) went through";
  // The client sees its connection end (cut off: what it had not read is lost).
  client.waitForDisconnected(2000);
  EXPECT_EQ(client.state(), QAbstractSocket::UnconnectedState);
}

TEST_F(ServerTest, AnAddressInUseIsReported) {
  MetricsServer second(latest_, "9.9.9");
  ServeAddress where;
  where.port = server_->Port();
  std::string error;
  EXPECT_FALSE(second.Start(where, error));
  EXPECT_FALSE(error.empty());
}

// --- starting a server: linked in, or from the export module -----------------------------------

// GET path on the loopback at port; the whole answer.
QByteArray Get(std::uint16_t port, const char* path) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(2000)) return {};
  socket.write(QByteArray("GET ") + path + " HTTP/1.1\r\n\r\n");
  QByteArray answer;
  QElapsedTimer timer;
  timer.start();
  while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 3000) {
    socket.waitForReadyRead(100);
    answer += socket.readAll();
  }
  return answer + socket.readAll();
}

struct StarterCase {
  const char* name;
  ExportServerStarter start;
};

class StarterTest : public ::testing::TestWithParam<StarterCase> {
 protected:
  static void SetUpTestSuite() { setExportModulePath(QStringLiteral(VARNO_EXPORT_MODULE)); }
};

// The module's server is the linked one: it listens, answers from the snapshot, tells apart an
// address it cannot read from one it cannot bind, and stops.
TEST_P(StarterTest, ListensAnswersAndReportsWhyNot) {
  auto latest = std::make_shared<LatestSnapshot>();
  ExportSnapshot snapshot;
  snapshot.cycle = 7;
  latest->Publish(snapshot);
  ExportServerStart started = GetParam().start("127.0.0.1:0", latest, "9.9.9");
  ASSERT_EQ(started.outcome, ExportServerStart::Outcome::Listening) << started.error;
  ASSERT_TRUE(started.server);
  EXPECT_EQ(started.address, "127.0.0.1");
  EXPECT_FALSE(started.ipv6);
  EXPECT_NE(started.port, 0);
  EXPECT_EQ(started.server->Port(), started.port);
  const QByteArray answer = Get(started.port, "/metrics");
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.left(80).toStdString();
  EXPECT_TRUE(answer.contains("varno_cycles_total 7")) << answer.toStdString();

  const std::string inUse = "127.0.0.1:" + std::to_string(started.port);
  const ExportServerStart second = GetParam().start(inUse, latest, "9.9.9");
  EXPECT_EQ(second.outcome, ExportServerStart::Outcome::CannotListen);
  EXPECT_FALSE(second.server);
  EXPECT_FALSE(second.error.empty());
  EXPECT_EQ(second.port, started.port);

  const ExportServerStart bad = GetParam().start("localhost:9873", latest, "9.9.9");
  EXPECT_EQ(bad.outcome, ExportServerStart::Outcome::BadAddress);
  EXPECT_FALSE(bad.server);
  EXPECT_FALSE(bad.error.empty());

  const ExportServerStart v6 = GetParam().start("[::1]:0", latest, "9.9.9");
  if (v6.outcome == ExportServerStart::Outcome::Listening) {  // a machine may have no IPv6 loopback
    EXPECT_TRUE(v6.ipv6);
    EXPECT_EQ(v6.address, "::1");
  }

  started.server->Stop();
  EXPECT_TRUE(Get(started.port, "/metrics").isEmpty()) << "still answering after Stop";
}

INSTANTIATE_TEST_SUITE_P(Starters, StarterTest,
                         ::testing::Values(StarterCase{"Linked", StartMetricsServer},
                                           StarterCase{"FromModule", StartServerFromModule}),
                         [](const ::testing::TestParamInfo<StarterCase>& info) { return std::string(info.param.name); });

}  // namespace
