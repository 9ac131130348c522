#include "ECCKeyTexts.h"
#include "support/Bytes.h"
#include "support/ECC.h"
#include "support/HostsMark.h"
#include "support/PEM.h"
#include "support/Streams.h"
#include "support/Throws.h"

#include <foundation/crypto/utils/Exceptions.h>

#include <gtest/gtest.h>

#include <openssl/err.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <ios>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace support;
using foundation::crypto::utils::InternalException;
using foundation::crypto::utils::InvalidKey;
using foundation::crypto::utils::InvalidKeyEncoding;

std::string const notWritten = "Failed to write to BIO.";

template <class Factory> class ECCKeys : public testing::Test {
protected:
    static RawKey rawKey() { return readPrivate(text(Factory::generateKeyPair()->getPrivateKey()->getPEM())); }

    static typename Factory::PrivateKey readPrivateStream(std::string const& pem, std::string const& password) {
        std::istringstream stream(pem);
        return Factory::privateKey(stream, password);
    }

    static typename Factory::PublicKey readPublicStream(std::string const& pem) {
        std::istringstream stream(pem);
        return Factory::publicKey(stream);
    }
};

TYPED_TEST_SUITE(ECCKeys, BothCurves, CurveNames);

// Generated pairs

TYPED_TEST(ECCKeys, AreGeneratedInPairs) {
    auto const pair = TypeParam::generateKeyPair();
    expectBlock(text(pair->getPrivateKey()->getPEM()), "PRIVATE KEY");
    expectBlock(text(pair->getPublicKey()->getPEM()), "PUBLIC KEY");
    EXPECT_EQ(pair->getPublicKey()->getPublicPoint().size(), TypeParam::pointSize);
    EXPECT_LE(pair->getPrivateKey()->getPrivateInteger().size(), 32U);
    EXPECT_EQ(publicPEM(readPrivate(text(pair->getPrivateKey()->getPEM()))), text(pair->getPublicKey()->getPEM()));
}

TYPED_TEST(ECCKeys, AreSharedWithTheirPairAndOutliveIt) {
    auto pair = TypeParam::generateKeyPair();
    auto const privateKey = pair->getPrivateKey();
    auto const publicKey = pair->getPublicKey();
    EXPECT_EQ(pair->getPrivateKey(), privateKey);
    EXPECT_EQ(pair->getPublicKey(), publicKey);
    pair.reset();
    EXPECT_EQ(privateKey.use_count(), 1);
    EXPECT_EQ(publicKey.use_count(), 1);
    EXPECT_EQ(publicPEM(readPrivate(text(privateKey->getPEM()))), text(publicKey->getPEM()));
}

TYPED_TEST(ECCKeys, OfTwoPairsDiffer) {
    EXPECT_NE(TypeParam::generateKeyPair()->getPrivateKey()->getPrivateInteger(),
              TypeParam::generateKeyPair()->getPrivateKey()->getPrivateInteger());
}

TEST(P256Keys, HavePointsOf65BytesThatBeginWith04) {
    for (int i = 0; i < 20; ++i) {
        auto const point = P256::generateKeyPair()->getPublicKey()->getPublicPoint();
        EXPECT_EQ(point.size(), 65U);
        EXPECT_EQ(point.at(0), 0x04);
    }
}

TEST(Curve25519Keys, HaveIntegersOf32Bytes) {
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Curve25519::generateKeyPair()->getPrivateKey()->getPrivateInteger().size(), 32U);
    }
}

// PEM

TYPED_TEST(ECCKeys, ComeBackFromTheirOwnPEM) {
    auto const pair = TypeParam::generateKeyPair();
    ByteArray const privateText = pair->getPrivateKey()->getPEM();
    ByteArray const publicText = pair->getPublicKey()->getPEM();

    for (auto const& key : {TypeParam::privateKey(privateText), this->readPrivateStream(text(privateText), ""),
                            this->readPrivateStream(text(privateText), "ignored")}) {
        EXPECT_EQ(key->getPEM(), privateText);
        EXPECT_EQ(key->getPrivateInteger(), pair->getPrivateKey()->getPrivateInteger());
    }
    for (auto const& key : {TypeParam::publicKey(publicText), this->readPublicStream(text(publicText))}) {
        EXPECT_EQ(key->getPEM(), publicText);
        EXPECT_EQ(key->getPublicPoint(), pair->getPublicKey()->getPublicPoint());
    }
}

TYPED_TEST(ECCKeys, ComeBackFromTheirRawValues) {
    auto const pair = TypeParam::generateKeyPair();
    EXPECT_EQ(TypeParam::privateKeyFromInteger(pair->getPrivateKey()->getPrivateInteger())->getPEM(),
              pair->getPrivateKey()->getPEM());
    EXPECT_EQ(TypeParam::publicKeyFromPoint(pair->getPublicKey()->getPublicPoint())->getPEM(),
              pair->getPublicKey()->getPEM());
}

TYPED_TEST(ECCKeys, AreFoundBehindOtherTextAndBlocks) {
    auto const pair = TypeParam::generateKeyPair();
    std::string const privateText = text(pair->getPrivateKey()->getPEM());
    std::string const publicText = text(pair->getPublicKey()->getPEM());
    std::string const before = " \t\nA key:\n-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";

    EXPECT_EQ(text(TypeParam::privateKey(bytes(before + publicText + privateText + "behind"))->getPEM()), privateText);
    EXPECT_EQ(text(TypeParam::publicKey(bytes(before + privateText + publicText + "behind"))->getPEM()), publicText);
    EXPECT_EQ(text(this->readPrivateStream(before + publicText + privateText, "")->getPEM()), privateText);
    EXPECT_EQ(text(this->readPublicStream(before + privateText + publicText)->getPEM()), publicText);
}

TYPED_TEST(ECCKeys, AreReadWithEitherLineEnd) {
    auto const pair = TypeParam::generateKeyPair();
    std::string const privateText = text(pair->getPrivateKey()->getPEM());
    std::string withReturns;
    for (char const character : privateText) {
        withReturns += character == '\n' ? std::string("\r\n") : std::string(1, character);
    }
    EXPECT_EQ(text(TypeParam::privateKey(bytes(withReturns))->getPEM()), privateText);
    EXPECT_EQ(text(TypeParam::privateKey(bytes(privateText.substr(0, privateText.size() - 1)))->getPEM()), privateText);
}

TYPED_TEST(ECCKeys, OpenWithTheirPasswordAndExportUnencrypted) {
    RawKey const raw = this->rawKey();
    std::string const plain = privatePEM(raw);
    std::string const locked = encryptedPEM(raw, "secret");

    EXPECT_EQ(text(this->readPrivateStream(locked, "secret")->getPEM()), plain);
    EXPECT_EQ(text(this->readPrivateStream(locked, std::string("secret\0ignored", 14))->getPEM()), plain);
    for (std::string const password : {"", "Secret", "secret ", "secre"}) {
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, this->readPrivateStream(locked, password)) << password;
    }
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, TypeParam::privateKey(bytes(locked)));
}

TYPED_TEST(ECCKeys, OpenWithTheEmptyPassword) {
    RawKey const raw = this->rawKey();
    std::string const locked = encryptedPEM(raw, "");
    EXPECT_EQ(text(TypeParam::privateKey(bytes(locked))->getPEM()), privatePEM(raw));
    EXPECT_EQ(text(this->readPrivateStream(locked, "")->getPEM()), privatePEM(raw));
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, this->readPrivateStream(locked, "secret"));
}

TYPED_TEST(ECCKeys, TakePasswordsOf1024BytesAndNoMore) {
    RawKey const raw = this->rawKey();
    std::string const longest(1024, 'p');
    std::string const locked = encryptedPEM(raw, longest);
    EXPECT_EQ(text(this->readPrivateStream(locked, longest)->getPEM()), privatePEM(raw));
    EXPECT_EQ(text(this->readPrivateStream(locked, longest + "cut off")->getPEM()), privatePEM(raw));
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, this->readPrivateStream(locked, longest.substr(1)));
}

TEST(P256Keys, AreReadInTheirTraditionalForm) {
    RawKey const raw = readPrivate(text(P256::generateKeyPair()->getPrivateKey()->getPEM()));
    std::string const traditional = traditionalPEM(raw);
    EXPECT_EQ(traditional.rfind("-----BEGIN EC PRIVATE KEY-----", 0), 0U);
    EXPECT_EQ(text(P256::privateKey(bytes(traditional))->getPEM()), privatePEM(raw));

    std::string const locked = traditionalPEM(raw, "secret");
    EXPECT_NE(locked.find("Proc-Type: 4,ENCRYPTED"), std::string::npos);
    std::istringstream right(locked);
    EXPECT_EQ(text(P256::privateKey(right, "secret")->getPEM()), privatePEM(raw));
    std::istringstream wrong(locked);
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, P256::privateKey(wrong, "Secret"));
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, P256::privateKey(bytes(locked)));
}

TYPED_TEST(ECCKeys, AreNotReadFromAnythingElse) {
    RawKey const raw = this->rawKey();
    std::string const privateText = privatePEM(raw);
    std::string const publicText = publicPEM(raw);
    std::vector<std::string> const forNobody{
        "a",
        "\n",
        std::string(1, '\0'),
        "not a key",
        text(privateDER(raw)),
        text(publicDER(raw)),
        "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n",
        "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n",
        privateText.substr(0, privateText.size() / 2),
        publicText.substr(0, publicText.size() / 2),
        "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
    };
    auto withThese = [&](std::vector<std::string> const& first, std::string const& last) {
        std::vector<std::string> all(first);
        all.push_back(last);
        return all;
    };
    for (std::string const& input : withThese(forNobody, publicText)) {
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, TypeParam::privateKey(bytes(input))) << input;
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, this->readPrivateStream(input, "")) << input;
    }
    for (std::string const& input : withThese(forNobody, privateText)) {
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, TypeParam::publicKey(bytes(input))) << input;
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, this->readPublicStream(input)) << input;
    }
    std::string const locked = encryptedPEM(raw, "secret");
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, TypeParam::publicKey(bytes(locked)));
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, this->readPublicStream(locked));
}

TYPED_TEST(ECCKeys, AreNotReadFromNothing) {
    EXPECT_THROWS(InternalException, notWritten, TypeParam::privateKey(ByteArray()));
    EXPECT_THROWS(InternalException, notWritten, TypeParam::publicKey(ByteArray()));
    EXPECT_THROWS(InternalException, notWritten, this->readPrivateStream("", ""));
    EXPECT_THROWS(InternalException, notWritten, this->readPublicStream(""));
}

// Streams

TYPED_TEST(ECCKeys, LeaveTheirStreamReadWithItsFlags) {
    auto const pair = TypeParam::generateKeyPair();
    for (auto const flags : {std::ios_base::skipws | std::ios_base::dec, std::ios_base::hex | std::ios_base::left}) {
        std::istringstream privateStream("\n \t\n" + text(pair->getPrivateKey()->getPEM()));
        std::istringstream publicStream(" \n" + text(pair->getPublicKey()->getPEM()));
        for (std::istringstream* const stream : {&privateStream, &publicStream}) {
            stream->flags(flags);
            stream->width(7);
        }
        TypeParam::privateKey(privateStream, "");
        TypeParam::publicKey(publicStream);
        for (std::istringstream* const stream : {&privateStream, &publicStream}) {
            EXPECT_EQ(stream->rdstate(), std::ios_base::eofbit | std::ios_base::failbit);
            EXPECT_EQ(stream->flags(), flags);
            EXPECT_EQ(stream->width(), 7);
            EXPECT_EQ(stream->gcount(), 0);
        }
    }
}

TYPED_TEST(ECCKeys, LeaveTheirStreamAlikeWhenItHoldsNoKey) {
    for (std::string const content : {"", "no key"}) {
        std::istringstream privateStream(content);
        std::istringstream publicStream(content);
        EXPECT_NE(catchFrom([&] { TypeParam::privateKey(privateStream, ""); }).type, "nothing");
        EXPECT_NE(catchFrom([&] { TypeParam::publicKey(publicStream); }).type, "nothing");
        for (std::istringstream* const stream : {&privateStream, &publicStream}) {
            EXPECT_EQ(stream->rdstate(), std::ios_base::eofbit | std::ios_base::failbit);
            EXPECT_TRUE((stream->flags() & std::ios_base::skipws) != 0);
        }
    }
}

TYPED_TEST(ECCKeys, AreReadFromWhereTheStreamStandsInWhateverPortions) {
    auto const pair = TypeParam::generateKeyPair();
    std::string const privateText = text(pair->getPrivateKey()->getPEM());
    for (std::size_t const portion : {1U, 7U, 4096U}) {
        PortionBuffer privateBuffer("-----BEGIN " + privateText, portion);
        std::istream privateStream(&privateBuffer);
        privateStream.ignore(11);
        EXPECT_EQ(text(TypeParam::privateKey(privateStream, "")->getPEM()), privateText);

        PortionBuffer publicBuffer(text(pair->getPublicKey()->getPEM()), portion);
        std::istream publicStream(&publicBuffer);
        EXPECT_EQ(TypeParam::publicKey(publicStream)->getPEM(), pair->getPublicKey()->getPEM());
    }
}

TYPED_TEST(ECCKeys, AreNotReadFromAStreamThatIsNotGood) {
    auto const pair = TypeParam::generateKeyPair();
    for (auto const state : {std::ios_base::eofbit, std::ios_base::failbit, std::ios_base::badbit}) {
        std::istringstream privateStream(text(pair->getPrivateKey()->getPEM()));
        std::istringstream publicStream(text(pair->getPublicKey()->getPEM()));
        privateStream.setstate(state);
        publicStream.setstate(state);
        EXPECT_THROWS(InternalException, notWritten, TypeParam::privateKey(privateStream, ""));
        EXPECT_THROWS(InternalException, notWritten, TypeParam::publicKey(publicStream));
    }
    std::istream without(nullptr);
    EXPECT_THROWS(InternalException, notWritten, TypeParam::privateKey(without, ""));
    EXPECT_THROWS(InternalException, notWritten, TypeParam::publicKey(without));
}

TYPED_TEST(ECCKeys, AreReadFromWhatCameBeforeTheStreamBroke) {
    auto const pair = TypeParam::generateKeyPair();
    PortionBuffer whole(text(pair->getPrivateKey()->getPEM()), 16, "the disk is gone");
    std::istream stream(&whole);
    EXPECT_EQ(TypeParam::privateKey(stream, "")->getPEM(), pair->getPrivateKey()->getPEM());
    EXPECT_TRUE(stream.bad());

    PortionBuffer part(text(pair->getPublicKey()->getPEM()).substr(0, 50), 16, "the disk is gone");
    std::istream broken(&part);
    EXPECT_THROWS(InvalidKeyEncoding, notPEM, TypeParam::publicKey(broken));
    EXPECT_TRUE(broken.bad());
}

TYPED_TEST(ECCKeys, ReportAStreamThatThrowsInItsOwnWords) {
    PortionBuffer privateBuffer("abc", 1, "the disk is gone");
    PortionBuffer publicBuffer("abc", 1, "the disk is gone");
    std::istream privateStream(&privateBuffer);
    std::istream publicStream(&publicBuffer);
    privateStream.exceptions(std::ios_base::badbit);
    publicStream.exceptions(std::ios_base::badbit);
    EXPECT_THROWS(InternalException, "the disk is gone", TypeParam::privateKey(privateStream, ""));
    EXPECT_THROWS(InternalException, "the disk is gone", TypeParam::publicKey(publicStream));

    std::istringstream strict(text(TypeParam::generateKeyPair()->getPublicKey()->getPEM()));
    strict.exceptions(std::ios_base::eofbit);
    EXPECT_THROWS_PREFIX(InternalException, "basic_ios::clear", TypeParam::publicKey(strict));
    for (std::ios_base const* const stream :
         std::initializer_list<std::ios_base const*>{&privateStream, &publicStream, &strict}) {
        EXPECT_TRUE((stream->flags() & std::ios_base::skipws) != 0);
    }
}

TYPED_TEST(ECCKeys, PassTheLibrarysOwnExceptionsOutOfAStreamUnchanged) {
    ThrowingBuffer<InvalidKey> buffer(InvalidKey("of a stream"));
    std::istream stream(&buffer);
    stream.exceptions(std::ios_base::badbit);
    EXPECT_THROWS(InvalidKey, "of a stream", TypeParam::privateKey(stream, ""));
    stream.clear();
    EXPECT_THROWS(InvalidKey, "of a stream", TypeParam::publicKey(stream));
}

// The host's error queue

TYPED_TEST(ECCKeys, LeaveTheErrorQueueAsItWas) {
    auto const pair = TypeParam::generateKeyPair();
    RawKey const raw = this->rawKey();
    std::string const clutter = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    std::string const encrypted = encryptedPEM(raw, "secret");
    auto const readEncrypted = [&] { this->readPrivateStream(encrypted, "secret"); };
    std::vector<std::function<void()>> const operations{
        [&] { TypeParam::generateKeyPair(); },
        [&] { TypeParam::privateKey(bytes(clutter + privatePEM(raw))); },
        [&] { TypeParam::publicKey(bytes(clutter + publicPEM(raw))); },
        [&] { TypeParam::privateKeyFromInteger(pair->getPrivateKey()->getPrivateInteger()); },
        [&] { TypeParam::publicKeyFromPoint(pair->getPublicKey()->getPublicPoint()); },
        [&] { static_cast<void>(pair->getPrivateKey()->getPEM()); },
        [&] { static_cast<void>(pair->getPrivateKey()->getPrivateInteger()); },
        [&] { static_cast<void>(pair->getPublicKey()->getPEM()); },
        [&] { static_cast<void>(pair->getPublicKey()->getPublicPoint()); },
    };
    for (auto const& operation : operations) {
        operation();
        EXPECT_EQ(ERR_get_error(), 0U);
        ERR_raise(ERR_LIB_USER, 7);
        operation();
        EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), 7);
        EXPECT_EQ(ERR_get_error(), 0U);
    }
    int const expected = reasonBehindBareReading(bytes(encrypted), "secret");
    readEncrypted();
    EXPECT_EQ(ERR_get_error(), 0U);
    ERR_raise(ERR_LIB_USER, HostsMark::reason);
    readEncrypted();
    EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), expected);
    EXPECT_EQ(ERR_get_error(), 0U);
}

} // namespace
