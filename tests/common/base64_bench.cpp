// Times our encoder and table decoder against OpenSSL's block functions on the same 6 MiB of
// bytes, in one run, and prints the throughput of each and the ratio ours / OpenSSL.
#include "common/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t INPUT_SIZE = 6 * 1024 * 1024;
// Small enough that a piece's result reuses heap memory instead of fresh pages.
constexpr std::size_t PIECE_SIZE = 48 * 1024;
constexpr int ROUNDS = 7;
constexpr double ROUND_SECONDS = 0.25;
constexpr double ENCODE_GOAL = 1.5;
constexpr double DECODE_GOAL = 1.0;

using Clock = std::chrono::steady_clock;

// Megabytes (10^6) of binary data per second in one round: as many runs of all INPUT_SIZE
// bytes as fit in ROUND_SECONDS.
template <typename Run>
double RoundThroughput(Run& run)
{
    const auto start = Clock::now();
    int runs = 0;
    std::chrono::duration<double> elapsed{};
    do {
        run();
        ++runs;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < ROUND_SECONDS);
    return static_cast<double>(INPUT_SIZE) * runs / elapsed.count() / 1e6;
}

// Rounds alternate between the two so that both see the same machine load; the best round of
// each counts.
template <typename Ours, typename OpenSsl>
void Compare(const char* name, Ours ours, OpenSsl openssl, double goal)
{
    double bestOurs = 0;
    double bestOpenSsl = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        bestOurs = std::max(bestOurs, RoundThroughput(ours));
        bestOpenSsl = std::max(bestOpenSsl, RoundThroughput(openssl));
    }
    const double ratio = bestOurs / bestOpenSsl;
    std::printf("%-44s ours %8.1f MB/s  OpenSSL %8.1f MB/s  ratio %.2f", name, bestOurs, bestOpenSsl, ratio);
    if (goal > 0)
        std::printf(" (goal %.2f: %s)", goal, ratio >= goal ? "met" : "not met");
    std::printf("\n");
}

std::vector<unsigned char> RandomBytes()
{
    std::mt19937 generator(2024);
    std::vector<unsigned char> bytes(INPUT_SIZE);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(generator() & 0xFF);
    return bytes;
}

} // namespace

int main()
{
    const std::vector<unsigned char> bytes = RandomBytes();
    const int length = static_cast<int>(bytes.size());

    std::vector<char> ourText(4 * ((bytes.size() + 2) / 3) + 1);
    std::vector<unsigned char> opensslText(ourText.size());
    const int textLength = Base64Encode(bytes.data(), ourText.data(), length);
    const int opensslLength = EVP_EncodeBlock(opensslText.data(), bytes.data(), length);
    const std::string text(ourText.data(), static_cast<std::size_t>(textLength));
    if (text != std::string(reinterpret_cast<char*>(opensslText.data()), static_cast<std::size_t>(opensslLength))) {
        std::fprintf(stderr, "base64_bench: the two encoders disagree\n");
        return 1;
    }
    std::vector<unsigned char> opensslBytes(bytes.size() + 3);
    EVP_DecodeBlock(opensslBytes.data(), opensslText.data(), textLength);
    if (Base64Decode(text) != std::string(bytes.begin(), bytes.end()) ||
        !std::equal(bytes.begin(), bytes.end(), opensslBytes.begin())) {
        std::fprintf(stderr, "base64_bench: a decoder did not give the bytes back\n");
        return 1;
    }
    const std::size_t pieceText = PIECE_SIZE / 3 * 4;
    std::vector<std::string> pieces;
    for (std::size_t offset = 0; offset < text.size(); offset += pieceText)
        pieces.push_back(text.substr(offset, pieceText));

    std::printf("base64_bench: %zu bytes, best of %d rounds, MB/s of binary data\n", INPUT_SIZE, ROUNDS);
    Compare("encode", [&] { Base64Encode(bytes.data(), ourText.data(), length); },
            [&] { EVP_EncodeBlock(opensslText.data(), bytes.data(), length); }, ENCODE_GOAL);

    // Our decoder returns a new string; under Wine the first touch of its fresh pages costs
    // more than the decoding, so the whole-buffer figure is shown against both OpenSSL forms.
    std::string decoded;
    Compare("decode 6 MiB, OpenSSL into a reused buffer", [&] { decoded = Base64Decode(text); },
            [&] { EVP_DecodeBlock(opensslBytes.data(), opensslText.data(), textLength); }, DECODE_GOAL);
    Compare("decode 6 MiB, OpenSSL into a new string", [&] { decoded = Base64Decode(text); },
            [&] {
                std::string result(bytes.size() + 3, '\0');
                EVP_DecodeBlock(reinterpret_cast<unsigned char*>(result.data()), opensslText.data(), textLength);
                decoded = std::move(result);
            },
            DECODE_GOAL);
    Compare("decode 6 MiB in 48 KiB pieces, reused memory",
            [&] {
                for (const std::string& piece : pieces)
                    decoded = Base64Decode(piece);
            },
            [&] {
                for (const std::string& piece : pieces)
                    EVP_DecodeBlock(opensslBytes.data(), reinterpret_cast<const unsigned char*>(piece.data()),
                                    static_cast<int>(piece.size()));
            },
            DECODE_GOAL);
    return 0;
}
