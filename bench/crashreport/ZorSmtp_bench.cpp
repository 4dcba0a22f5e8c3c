// A report mail with a 1 MB attachment to a mail sink on this machine:
// Base64 lines of 255 source bytes, plain and through implicit TLS.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/delivery/zorMail.h"
#include "crashreport/diagnostics/support/zorStrings.h"

namespace {

// Created on the first call and shared by the plain and the TLS run. The result ends in a slash,
// so file names are simply appended; mkdtemp writes into its argument, hence the local array.
std::string Folder()
{
    static std::string folder = [] {
        char name[] = "/tmp/zorsmtpbenchXXXXXX";
        return std::string(mkdtemp(name)) + "/";
    }();
    return folder;
}

// A sink that takes every message; with TLS from the first byte.
class TSink {
public:
    explicit TSink(bool tls) : Tls(tls)
    {
        if (Tls) {
            const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                                    "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                                    Folder() + "key.pem -out " + Folder() + "cert.pem >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0)
                return;
            // OpenSSL takes this file when a context loads its default verify locations, so it
            // must be set before the mail code makes its own context.
            setenv("SSL_CERT_FILE", (Folder() + "cert.pem").c_str(), 1);
            Context = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(Context, (Folder() + "cert.pem").c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(Context, (Folder() + "key.pem").c_str(), SSL_FILETYPE_PEM);
        }
        Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        // The port was left 0 in the bind, so the system chose a free one; getsockname reads it
        // back for the caller.
        socklen_t n = sizeof(a);
        getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &n);
        Port = ntohs(a.sin_port);
        listen(Listener, 4);
        // Started last, as Run uses the listening socket and the context. The socket already
        // listens, so a client can connect as soon as the constructor is done.
        Thread = std::thread([this] { Run(); });
    }
    ~TSink()
    {
        // The thread uses the socket and the context until it ends, so it is joined before either
        // is released. The join also waits for a connection still being served.
        Stop = true;
        Thread.join();
        close(Listener);
        if (Context)
            SSL_CTX_free(Context);
    }
    uint16_t Port = 0;

private:
    // Serves one connection after another on the sink's thread.
    void Run()
    {
        while (!Stop) {
            pollfd p{Listener, POLLIN, 0};
            // accept alone would block without end; the wait of 20 ms lets the loop look at Stop
            // again.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int fd = accept(Listener, nullptr, nullptr);
            SSL* ssl = nullptr;
            if (Tls) {
                ssl = SSL_new(Context);
                SSL_set_fd(ssl, fd);
                // A failed handshake costs only this connection; the sink goes on to the next.
                if (SSL_accept(ssl) != 1) {
                    SSL_free(ssl);
                    close(fd);
                    continue;
                }
            }
            Serve(fd, ssl);
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
            close(fd);
        }
    }
    // Speaks just enough SMTP for one client: each command other than DATA and QUIT gets a 250.
    // Returns after QUIT or when the peer closes or fails.
    void Serve(int fd, SSL* ssl)
    {
        auto write = [&](const std::string& s) {
            return ssl ? SSL_write(ssl, s.data(), static_cast<int>(s.size())) > 0 : send(fd, s.data(), s.size(), 0) > 0;
        };
        std::string buffer;
        bool data = false;
        // In SMTP the server speaks first; the client waits for this greeting.
        write("220 sink\r\n");
        char chunk[65536];
        for (;;) {
            const long n = ssl ? SSL_read(ssl, chunk, sizeof(chunk)) : recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return;
            // A read can end in the middle of a line or hold several. The inner loop uses up what
            // is complete and leaves the rest for the next read.
            buffer.append(chunk, static_cast<size_t>(n));
            for (;;) {
                if (data) {
                    const size_t end = buffer.find("\r\n.\r\n");
                    if (end == std::string::npos) {
                        // The end mark has five bytes and may be split between two reads, so a
                        // short tail stays: "\r\n." now and "\r\n" next still match. The rest is
                        // dropped, so a large mail neither piles up nor is searched again.
                        if (buffer.size() > 8)
                            buffer.erase(0, buffer.size() - 8);
                        break;
                    }
                    buffer.erase(0, end + 5);
                    data = false;
                    write("250 queued\r\n");
                    continue;
                }
                const size_t end = buffer.find("\r\n");
                if (end == std::string::npos)
                    break;
                const std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                if (line == "DATA") {
                    data = true;
                    // Puts back the line end just cut off with the DATA line, so that an empty
                    // message, a lone dot at once, is also found by the search for the end mark.
                    buffer = "\r\n" + buffer;
                    write("354 go\r\n");
                } else if (line == "QUIT") {
                    write("221 bye\r\n");
                    return;
                } else {
                    write("250 ok\r\n");
                }
            }
        }
    }

    bool Tls;
    SSL_CTX* Context = nullptr;
    int Listener = -1;
    // Set by the thread that destroys the sink, read by the sink's own.
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

void BM_SmtpMegabyteAttachment(benchmark::State& state)
{
    const bool tls = state.range(0) != 0;
    const std::string file = Folder() + "attachment.bin";
    {
        // The inner block closes the stream, so the whole file is written before the first mail
        // reads it.
        std::ofstream out(file, std::ios::binary);
        std::string bytes(1 << 20, '\0');
        // The pattern shifts by one every 512 bytes: byte 0 is 0 and byte 512 is 1.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 31 + (i >> 9));
        out << bytes;
    }
    TSink sink(tls);
    auto settings = TIZXSettings::Create(0, true);
    bool sent = true;
    // After a first failure no more mails are sent; the remaining rounds pass at once and the
    // error is reported below.
    for (auto _ : state)
        sent = sent && SendViaSmtp(u"", u"bugs@x.test", u"bug report", *settings, nullptr, false, tls, sink.Port, u"",
                                   u"", "127.0.0.1", {u"attachment.bin"}, {Utf8ToWide(file)}, u"body");
    if (!sent)
        state.SkipWithError("the message was not accepted");
    state.SetLabel(tls ? "TLS" : "plain");
    // Counts the 1,048,576 bytes of the attachment itself, not the longer Base64 text on the wire.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_SmtpMegabyteAttachment)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
