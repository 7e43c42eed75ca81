/*
 * Builds a private Kea setup in a temporary folder, runs it as child processes and talks to it
 * over HTTP with curl. Start fetches the root if a suite is named, makes certificates for TLS,
 * writes the configuration, starts the daemons and compares the version. Commands go through
 * Command to Post, which relies on the port, password and certificate paths that Start has
 * settled. The two process ids are the shared state: a positive value means a child still to be
 * stopped and reaped. After a successful Start a test may stop kea-dhcp4, rewrite its
 * configuration file and start it again.
 */
#include "support/KeaTestServer.h"

#include "support/ChildDaemon.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace TestSupport {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& logFile) {
    return StartChildDaemon(argv, logFile, extraEnv);
}

// Asks with SIGTERM, polls 100 times at 50 ms, about five seconds, then kills. The child is reaped
// on either path and pid becomes -1, so a second call returns at once; the destructor and the
// failure paths depend on that.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// True just once for a child: waitpid reaps it, and the process id may then belong to another
// process. The caller has to drop the id after a true answer.
bool Exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

/// Waits up to ten seconds for ready(); false (and pid cleared) when the daemon exits first. A
/// daemon that is ready must still run a moment later: an agent that lost its port to another
/// test exits, while the port it wanted answers for someone else.
bool WaitForDaemon(pid_t& pid, const std::function<bool()>& ready) {
    for (int i = 0; i < 200; ++i) {
        const bool readyNow = ready();
        if (readyNow) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Exited(pid)) {  // reaps it: ask once per round
            pid = -1;
            return false;
        }
        if (readyNow) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After a timeout the daemon still runs and pid stays set, so the caller has to stop it.
    return false;
}

// A file that is missing or cannot be opened gives an empty string, so the callers can read logs
// that a daemon never got to create.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << text;
    out.close();
    // Leaves the file with mode 0600; the configurations written through here can hold the
    // generated password.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

bool CanConnect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

std::string RandomPassword() {
    std::random_device device;
    std::string text;
    static const char* alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // 56 is the length of the alphabet: 24 lower case letters, 24 upper case letters and 8 digits,
    // without l, o, I, O, 0 and 1. The two numbers must change together.
    for (int i = 0; i < 20; ++i) text += alphabet[device() % 56];
    return text;
}

// Write callback for libcurl, which may call it several times for one answer, so it appends.
// Returning anything but the full byte count would make curl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

// Blocks until the program ends; one ended by a signal gives -1, which the callers' comparison
// with 0 treats as failure.
int RunProgram(const std::vector<std::string>& argv, const std::string& logFile) {
    const pid_t pid = Spawn(argv, {}, logFile);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binding with port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before returning, so another process can take the port before Kea binds it; Start
// therefore tries up to five times with a new port.
std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Starts no process; it only stores the settings and draws the password that both the
// configuration and Post use.
KeaTestServer::KeaTestServer(const json& dhcp4, KeaTestOptions options)
    : options_(std::move(options)), dhcp4Extra_(dhcp4), password_(RandomPassword()) {}

// Runs before the members are destroyed, so the daemons are gone before dir_ is. With the server's
// own socket the first call already stops kea-dhcp4 and the second finds -1.
KeaTestServer::~KeaTestServer() {
    StopAgent();
    StopDhcp4();
}

bool KeaTestServer::MakeCertificates(std::string& error) {
    const fs::path tls = dir_.path() / "tls";
    fs::create_directories(tls);
    const std::string log = (dir_.path() / "openssl.log").string();
    const auto p = [&](const std::string& name) { return (tls / name).string(); };
    WriteFile(tls / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    WriteFile(tls / "client.ext", "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n");
    // <name>.key and <name>.pem signed by the CA, with the extensions of <name>.ext.
    const auto issue = [&](const std::string& name, const std::string& subject) {
        return RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", p(name + ".key"), "-out", p(name + ".csr"), "-subj", subject},
                          log) == 0 &&
               RunProgram(
                   {"openssl", "x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                    "-CAcreateserial", "-out", p(name + ".pem"), "-days", "2", "-extfile", p(name + ".ext")},
                   log) == 0;
    };
    const bool ok =
        RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=IMV test CA"},
                   log) == 0 &&
        issue("server", "/CN=127.0.0.1") && issue("client", "/CN=imv-pxe-tool");
    if (!ok) error = "openssl failed: " + ReadFile(log);
    return ok;
}

// Overwrites the four fields that describe the server; the namespace, interfaces, client
// certificate and authentication choices of base stay as given.
KeaTestOptions OptionsFor(const KeaServerKind& server, KeaTestOptions base) {
    base.suite = server.suite;
    base.expectedVersion = server.expectedVersion;
    base.ownHttpSocket = server.ownHttpSocket;
    base.https = server.https;
    return base;
}

std::vector<std::string> KeaTestServer::KeaCommand(const std::string& program, const fs::path& config) const {
    std::vector<std::string> argv;
    // Only the DHCP server serves the namespace's interfaces; the agent stays on the host's loopback.
    if (!options_.netns.empty() && program == "kea-dhcp4") argv = {"ip", "netns", "exec", options_.netns};
    if (root_.empty()) {
        argv.insert(argv.end(), {program, "-c", config.string()});
        return argv;
    }
    // In a mount namespace of its own the test's temporary folder is bound into the root at
    // the same path, so configuration, sockets, logs and certificates have one name inside
    // and outside; the root itself is shared by every test and gains at most that folder's
    // (empty) mount point.
    const std::string temp = dir_.path().parent_path().string();
    // The word after the script becomes $0, so $1 is the root, $2 the temporary folder, $3 the
    // program and $4 its configuration. With root /r and folder /tmp, /tmp is mounted on /r/tmp.
    // The exec replaces the shell, so the process id that Spawn returned ends up as Kea's own and
    // Stop signals the daemon itself.
    argv.insert(argv.end(),
                {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                 "mkdir -p \"$1$2\" && mount --bind \"$2\" \"$1$2\" && exec chroot \"$1\" \"/usr/sbin/$3\" -c \"$4\"",
                 "kea-in-root", root_.string(), temp, program, config.string()});
    return argv;
}

// On failure, daemons that did start may keep running until they are stopped or the object is
// destroyed. When all attempts fail, error holds the text of the last one.
bool KeaTestServer::Start(std::string& error) {
    if (!options_.suite.empty() && !KeaRoot(options_.suite, root_, error)) {
        error = "no Kea of " + options_.suite + ": " + error;
        return false;
    }
    if (options_.https && !MakeCertificates(error)) return false;
    // Kea 2.6 keeps its UNIX socket only in a folder of mode 0750 (others may not even look).
    std::error_code modeFailed;
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, modeFailed);
    if (modeFailed) {
        error = "cannot give " + dir_.path().string() + " mode 0750: " + modeFailed.message();
        return false;
    }

    const fs::path sock = dir_.path() / "kea4.sock";
    // Lists are written with json::array because a plain brace list whose elements are all pairs
    // starting with a string would become an object.
    json dhcp4 = {
        {"interfaces-config", {{"interfaces", options_.interfaces}}},
        {"control-socket", {{"socket-type", "unix"}, {"socket-name", sock.string()}}},
        {"lease-database", {{"type", "memfile"}, {"persist", false}}},
        {"loggers",
         json::array({{{"name", "kea-dhcp4"},
                       {"output_options", json::array({{{"output", (dir_.path() / "kea-dhcp4.log").string()}}})},
                       {"severity", "INFO"}}})}};
    // Replaces whole top-level keys without merging inside them: a "loggers" entry from the test
    // drops the generated one, and with it the log file that CommandsReceived and ErrorLines read.
    for (const auto& [key, value] : dhcp4Extra_.items()) dhcp4[key] = value;
    if (!options_.ownHttpSocket) {
        WriteFile(dhcp4ConfigFile(), json{{"Dhcp4", dhcp4}}.dump(2));
        if (!StartDhcp4(error)) return false;
        // The agent is retried while kea-dhcp4 keeps running, as StartAgent picks a new port
        // itself. A wrong version ends the loop at once, since another port would not change it.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (StartAgent(error)) return CheckVersion(error);
        }
        return false;
    }
    // The server's own HTTP socket beside the UNIX one (which a list of sockets replaces).
    dhcp4.erase("control-socket");
    // Here the port is part of kea-dhcp4's own configuration, so a retry has to rebuild the socket
    // entry, rewrite the file and start the server again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        json http = {{"socket-type", options_.https ? "https" : "http"},
                     {"socket-address", "127.0.0.1"},
                     {"socket-port", port_}};
        if (!options_.withoutAuthentication) {
            http["authentication"] = {{"type", "basic"},
                                      {"realm", "imv-test"},
                                      {"clients", json::array({{{"user", user_}, {"password", password_}}})}};
        }
        if (options_.https) {
            http["trust-anchor"] = caFile().string();
            http["cert-file"] = (dir_.path() / "tls" / "server.pem").string();
            http["key-file"] = (dir_.path() / "tls" / "server.key").string();
            http["cert-required"] = options_.requireClientCert;
        }
        dhcp4["control-sockets"] =
            json::array({{{"socket-type", "unix"}, {"socket-name", sock.string()}}, std::move(http)});
        WriteFile(dhcp4ConfigFile(), json{{"Dhcp4", dhcp4}}.dump(2));
        if (StartDhcp4(error)) return CheckVersion(error);
    }
    return false;
}

bool KeaTestServer::CheckVersion(std::string& error) {
    const json answer = Command("version-get");
    version_ = answer.is_object() && answer.contains("text") && answer["text"].is_string()
                   ? answer["text"].get<std::string>()
                   : std::string();
    // rfind from position 0 is a prefix test: "3.0.3" passes for "3.0.", "2.6.1" does not. An
    // empty expectation accepts any version, so the second condition is what turns a missing
    // answer into a failure.
    if (version_.rfind(options_.expectedVersion, 0) == 0 && !version_.empty()) return true;
    error = "the server answers version-get with '" + answer.dump() + "', expected Kea " + options_.expectedVersion +
            "x" + (options_.suite.empty() ? std::string(" (the host's)") : " from " + options_.suite);
    return false;
}

bool KeaTestServer::StartDhcp4(std::string& error) {
    const fs::path sock = dir_.path() / "kea4.sock";
    std::error_code ignored;
    // The socket file's existence is the sign of readiness below; one left by an earlier run would
    // report the new server ready too early.
    fs::remove(sock, ignored);
    // Later Kea takes sockets, logs and lease files only from folders named by these.
    const std::string dir = dir_.path().string();
    dhcp4Pid_ = Spawn(KeaCommand("kea-dhcp4", dhcp4ConfigFile()),
                      {"KEA_PIDFILE_DIR=" + dir, "KEA_LOCKFILE_DIR=none", "KEA_CONTROL_SOCKET_DIR=" + dir,
                       "KEA_LOG_FILE_DIR=" + dir, "KEA_DHCP_DATA_DIR=" + dir},
                      (dir_.path() / "kea-dhcp4.out").string());
    // With its own HTTP socket the server must also accept connections on port_, as the UNIX
    // socket alone does not show that HTTP is up.
    const auto ready = [&] { return fs::exists(sock) && (!options_.ownHttpSocket || CanConnect(port_)); };
    if (WaitForDaemon(dhcp4Pid_, ready)) return true;
    error =
        "kea-dhcp4 did not start: " + ReadFile(dir_.path() / "kea-dhcp4.out") + ReadFile(dir_.path() / "kea-dhcp4.log");
    // Needed after a timeout, where the daemon is still running; after an early exit the id is
    // already -1 and this does nothing.
    StopDhcp4();
    return false;
}

// Expects kea-dhcp4 to have been started, as the agent forwards commands to its UNIX socket. The
// port is drawn anew on each call, so port_ and ToolSettings change with it.
bool KeaTestServer::StartAgent(std::string& error) {
    port_ = FreeLoopbackPort();
    json agent = {
        {"http-host", "127.0.0.1"},
        {"http-port", port_},
        {"control-sockets",
         {{"dhcp4", {{"socket-type", "unix"}, {"socket-name", (dir_.path() / "kea4.sock").string()}}}}},
        {"loggers",
         json::array({{{"name", "kea-ctrl-agent"},
                       {"output_options", json::array({{{"output", (dir_.path() / "kea-ctrl-agent.log").string()}}})},
                       {"severity", "INFO"}}})}};
    if (!options_.withoutAuthentication) {
        agent["authentication"] = {{"type", "basic"},
                                   {"realm", "imv-test"},
                                   {"clients", json::array({{{"user", user_}, {"password", password_}}})}};
    }
    if (options_.https) {
        agent["trust-anchor"] = caFile().string();
        agent["cert-file"] = (dir_.path() / "tls" / "server.pem").string();
        agent["key-file"] = (dir_.path() / "tls" / "server.key").string();
        agent["cert-required"] = options_.requireClientCert;
    }
    const fs::path config = dir_.path() / "conf" / "kea-ctrl-agent.conf";
    WriteFile(config, json{{"Control-agent", agent}}.dump(2));
    const std::string dir = dir_.path().string();
    agentPid_ = Spawn(
        KeaCommand("kea-ctrl-agent", config),
        {"KEA_PIDFILE_DIR=" + dir, "KEA_LOCKFILE_DIR=none", "KEA_CONTROL_SOCKET_DIR=" + dir, "KEA_LOG_FILE_DIR=" + dir},
        (dir_.path() / "kea-ctrl-agent.out").string());
    if (WaitForDaemon(agentPid_, [&] { return CanConnect(port_); })) return true;
    error = "kea-ctrl-agent did not start: " + ReadFile(dir_.path() / "kea-ctrl-agent.out") +
            ReadFile(dir_.path() / "kea-ctrl-agent.log");
    StopAgent();
    return false;
}

// Valid after Start has chosen the port. The user and password are not part of the text, so a test
// has to hand them over separately.
std::string KeaTestServer::ToolSettings() const {
    std::string text = "[kea]\nport = " + std::to_string(port_) + "\n";
    if (options_.https) text += "scheme = https\nca-file = " + caFile().string() + "\n";
    if (options_.requireClientCert)
        text += "cert-file = " + clientCertFile().string() + "\nkey-file = " + clientKeyFile().string() + "\n";
    return text;
}

// Without an agent the server's own socket is the endpoint that goes away.
void KeaTestServer::StopAgent() { Stop(options_.ownHttpSocket ? dhcp4Pid_ : agentPid_); }
void KeaTestServer::StopDhcp4() { Stop(dhcp4Pid_); }

// Counts over the whole log, including the version-get that Start sends, so the cost of one action
// is the difference between two calls.
std::size_t KeaTestServer::CommandsReceived() const {
    std::istringstream text(ReadFile(dir_.path() / "kea-dhcp4.log"));
    std::size_t count = 0;
    for (std::string line; std::getline(text, line);)
        if (line.find(" COMMAND_RECEIVED ") != std::string::npos) ++count;
    return count;
}

std::string KeaTestServer::ErrorLines() const {
    std::string lines;
    for (const char* log : {"kea-dhcp4.log", "kea-ctrl-agent.log"}) {
        std::istringstream text(ReadFile(dir_.path() / log));
        for (std::string line; std::getline(text, line);)
            if (line.find(" ERROR ") != std::string::npos) lines += line + "\n";
    }
    return "Kea " + version_ + (lines.empty() ? std::string(" logged no error") : " logged:\n" + lines);
}

// The false argument makes parse return a discarded value instead of throwing, so a missing or
// broken file gives null.
json KeaTestServer::SavedDhcp4() const {
    const json file = json::parse(ReadFile(dhcp4ConfigFile()), nullptr, false);
    return file.is_object() && file.contains("Dhcp4") ? file["Dhcp4"] : json();
}

// Accepts both shapes of answer: from [{"result": 0}] it takes the first element, while a bare
// object is returned as it is. An empty body or one that is not JSON becomes null.
json KeaTestServer::Command(const std::string& command, const json& arguments) const {
    json request = {{"command", command}, {"service", json::array({"dhcp4"})}};
    if (!arguments.is_null()) request["arguments"] = arguments;
    json parsed = json::parse(Post(request.dump()), nullptr, false);
    if (parsed.is_array() && !parsed.empty()) return parsed[0];
    return parsed.is_object() ? parsed : json();
}

std::string KeaTestServer::Post(const std::string& body) const {
    std::string response;
    CURL* curl = curl_easy_init();
    const std::string url =
        std::string(options_.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // An empty Expect header stops curl from sending "Expect: 100-continue" and waiting for a
    // reply before a larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps this pointer without copying the bytes, so body must outlive curl_easy_perform.
    // The other string options are copied, which is why the temporary paths below may be passed.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    // An empty proxy overrides proxy variables of the environment, so the request goes straight to
    // loopback.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (options_.https) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile().c_str());
    if (options_.requireClientCert) {
        curl_easy_setopt(curl, CURLOPT_SSLCERT, clientCertFile().c_str());
        curl_easy_setopt(curl, CURLOPT_SSLKEY, clientKeyFile().c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Only transport and TLS failures end here. An HTTP error status such as 401 still counts as
    // CURLE_OK, and its body is returned.
    if (code != CURLE_OK) return {};
    return response;
}

json KeaTestServer::RunningDhcp4() const {
    const json answer = Command("config-get");
    // The default of -1 makes an answer without a "result" count as failure.
    if (!answer.is_object() || answer.value("result", -1) != 0) return nullptr;
    return answer["arguments"]["Dhcp4"];
}

// Changes the running server but not the file, so SavedDhcp4 still shows the old configuration and
// a restart through StartDhcp4 returns to it.
bool KeaTestServer::SetRunningDhcp4(const json& dhcp4) const {
    const json answer = Command("config-set", json{{"Dhcp4", dhcp4}});
    return answer.is_object() && answer.value("result", -1) == 0;
}

}  // namespace TestSupport
