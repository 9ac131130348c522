#include "support/ECC.h"
#include "support/HostsMark.h"
#include "support/PEM.h"
#include "support/Streams.h"
#include "support/Throws.h"
#include "support/Vectors.h"

#include <foundation/crypto/utils/Exceptions.h>

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/dsa.h>
#include <openssl/err.h>
#include <openssl/param_build.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace support;
using foundation::crypto::utils::InternalException;
using foundation::crypto::utils::InvalidKey;
using foundation::crypto::utils::InvalidKeyEncoding;
using foundation::crypto::utils::KeyAndCurveMismatch;

std::string const notPEM = "Could not create key from bytes in PEM encoding. Is the key really in PEM encoding? DER is "
                           "not supported.";
std::string const noKey = "Fail to create EVP_PKEYUPtr; the given raw pointer is NULL";
std::string const notWritten = "Failed to write to BIO.";
std::string const order = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
std::string const generator = "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c2964fe342e2fe1a7f9b8ee7eb"
                              "4a7c0f9e162bce33576b315ececbb6406837bf51f5";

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

void expectBlock(std::string const& pem, std::string const& label) {
    std::string const begin = "-----BEGIN " + label + "-----\n";
    std::string const end = "-----END " + label + "-----\n";
    EXPECT_EQ(pem.substr(0, begin.size()), begin);
    ASSERT_GT(pem.size(), end.size());
    EXPECT_EQ(pem.substr(pem.size() - end.size()), end);
    EXPECT_EQ(pem.find('\0'), std::string::npos);
    EXPECT_EQ(pem.find("-----BEGIN ", 1), std::string::npos);
}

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

// The curve

std::string const notECC = "Stored key is not ECC-based. OpenSSL type id: ";
std::string const otherGroup = "Stored key is not a supported ECC Curve. Curve: ";

RawKey makeDSAKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> const forDomain(
        EVP_PKEY_CTX_new_id(EVP_PKEY_DSA, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* domain = nullptr;
    EVP_PKEY_paramgen_init(forDomain.get());
    EVP_PKEY_CTX_set_dsa_paramgen_bits(forDomain.get(), 1024);
    EVP_PKEY_paramgen(forDomain.get(), &domain);
    RawKey const parameters = owned(domain);

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> const forKey(
        EVP_PKEY_CTX_new(parameters.get(), nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(forKey.get());
    EVP_PKEY_keygen(forKey.get(), &key);
    return owned(key);
}

struct ForeignKind {
    std::string name;
    std::function<RawKey()> make;
    std::string text;
};

RawKey onCurve(char const* group) {
    return owned(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", group));
}

RawKey ofType(char const* type) {
    return owned(EVP_PKEY_Q_keygen(nullptr, nullptr, type));
}

std::vector<ForeignKind> const foreignKinds{
    {"P384", [] { return onCurve("P-384"); }, otherGroup + "secp384r1"},
    {"P521", [] { return onCurve("P-521"); }, otherGroup + "secp521r1"},
    {"P192", [] { return onCurve("P-192"); }, otherGroup + "prime192v1"},
    {"secp256k1", [] { return onCurve("secp256k1"); }, otherGroup + "secp256k1"},
    {"brainpool", [] { return onCurve("brainpoolP256r1"); }, otherGroup + "brainpoolP256r1"},
    {"binary", [] { return onCurve("sect283k1"); }, otherGroup + "sect283k1"},
    {"Ed448", [] { return ofType("ED448"); }, "Stored key uses Ed448, which is not currently supported"},
    {"X25519", [] { return ofType("X25519"); }, notECC + "1034"},
    {"X448", [] { return ofType("X448"); }, notECC + "1035"},
    {"RSA", [] { return owned(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t(1024))); }, notECC + "6"},
    {"DSA", makeDSAKey, notECC + "116"},
    {"SM2", [] { return ofType("SM2"); }, notECC + "0"}, // without a number of its own
    {"MLDSA", [] { return ofType("ML-DSA-44"); }, notECC + "0"},
};

class ForeignKinds : public testing::TestWithParam<ForeignKind> {};

INSTANTIATE_TEST_SUITE_P(, ForeignKinds, testing::ValuesIn(foreignKinds),
                         [](auto const& row) { return row.param.name; });

template <class Factory> void expectMismatch(RawKey const& key, std::string const& message) {
    SCOPED_TRACE(Factory::name);
    EXPECT_THROWS(KeyAndCurveMismatch, message, Factory::privateKey(bytes(privatePEM(key))));
    EXPECT_THROWS(KeyAndCurveMismatch, message, Factory::publicKey(bytes(publicPEM(key))));
    std::istringstream privateStream(encryptedPEM(key, "secret"));
    EXPECT_THROWS(KeyAndCurveMismatch, message, Factory::privateKey(privateStream, "secret"));
    std::istringstream publicStream(publicPEM(key));
    EXPECT_THROWS(KeyAndCurveMismatch, message, Factory::publicKey(publicStream));
}

TEST_P(ForeignKinds, AreRefusedByBothCurves) {
    RawKey const key = GetParam().make();
    expectMismatch<P256>(key, GetParam().text);
    expectMismatch<Curve25519>(key, GetParam().text);
}

TEST(P256Keys, AreRefusedByTheOtherCurve) {
    expectMismatch<Curve25519>(readPrivate(text(P256::generateKeyPair()->getPrivateKey()->getPEM())),
                               "Actual curve (P256) does not match expected curve (Curve25519)");
}

TEST(Curve25519Keys, AreRefusedByTheOtherCurve) {
    expectMismatch<P256>(readPrivate(text(Curve25519::generateKeyPair()->getPrivateKey()->getPEM())),
                         "Actual curve (Curve25519) does not match expected curve (P256)");
}

/// A key stored with the parameters of its curve in place of the curve's name.
RawKey withExplicitParameters() {
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> const group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                                    &EC_GROUP_free);
    EC_GROUP_set_asn1_flag(group.get(), OPENSSL_EC_EXPLICIT_CURVE);
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> const parameters(
        EC_GROUP_to_params(group.get(), nullptr, nullptr, nullptr), &OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> const forDomain(
        EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* domain = nullptr;
    EVP_PKEY_fromdata_init(forDomain.get());
    EVP_PKEY_fromdata(forDomain.get(), &domain, EVP_PKEY_KEY_PARAMETERS, parameters.get());
    RawKey const template_ = owned(domain);

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> const forKey(EVP_PKEY_CTX_new(template_.get(), nullptr),
                                                                             &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(forKey.get());
    EVP_PKEY_keygen(forKey.get(), &key);
    return owned(key);
}

TEST(P256Keys, WithExplicitParametersAreKnownByThem) {
    RawKey const key = withExplicitParameters();
    EXPECT_GT(privatePEM(key).size(), 400U);
    EXPECT_EQ(P256::publicKey(bytes(publicPEM(key)))->getPublicPoint().size(), 65U);
    EXPECT_EQ(text(P256::privateKey(bytes(privatePEM(key)))->getPEM()), privatePEM(key));
}

TEST(P256Keys, OnACurveWithoutANameAreRefused) {
    ByteArray const privateKey = readVectorFile("keys/p256-doubled-generator-private.pem");
    ByteArray const publicKey = readVectorFile("keys/p256-doubled-generator-public.pem");
    if (OPENSSL_version_major() < 4) {
        std::string const message = "Expected EVP_PKEY to have group parameter since it's an EVP_PKEY_EC";
        EXPECT_THROWS(InternalException, message, P256::privateKey(privateKey));
        EXPECT_THROWS(InternalException, message, P256::publicKey(publicKey));
        EXPECT_THROWS(InternalException, message, Curve25519::publicKey(publicKey));
    } else { // which reads no parameters but those of curves that it has a name for
        EXPECT_THROWS(std::runtime_error, "libcrypto made no key", readPrivate(text(privateKey)));
        EXPECT_THROWS(std::runtime_error, "libcrypto made no key", readPublic(text(publicKey)));
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, P256::privateKey(privateKey));
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, P256::publicKey(publicKey));
        EXPECT_THROWS(InvalidKeyEncoding, notPEM, Curve25519::publicKey(publicKey));
    }
}

// Private integers

TEST(P256Keys, FromOneHaveTheGeneratorAsTheirPoint) {
    auto const key = P256::privateKeyFromInteger({0x01});
    EXPECT_EQ(key->getPrivateInteger(), ByteArray{0x01});
    std::string const publicText = publicPEM(readPrivate(text(key->getPEM())));
    EXPECT_EQ(hex(P256::publicKey(bytes(publicText))->getPublicPoint()), generator);
}

TEST(P256Keys, ExportTheirIntegerWithoutLeadingZeros) {
    for (std::size_t size = 1; size <= 32; ++size) {
        ByteArray integer(size, 0xa5);
        integer[0] = 0x01;
        ByteArray padded(40 - size, 0x00);
        padded.insert(padded.end(), integer.begin(), integer.end());

        EXPECT_EQ(P256::privateKeyFromInteger(integer)->getPrivateInteger(), integer);
        EXPECT_EQ(P256::privateKeyFromInteger(padded)->getPrivateInteger(), integer);
        EXPECT_EQ(P256::privateKeyFromInteger(padded)->getPEM(), P256::privateKeyFromInteger(integer)->getPEM());
    }
}

TEST(P256Keys, NeedSomeIntegerBytes) {
    EXPECT_THROWS(InternalException, "No bytes to initialize from in private integer",
                  P256::privateKeyFromInteger(ByteArray()));
}

TEST(P256Keys, FromZeroAreMadeButNotReadBack) {
    for (std::size_t size : {1U, 2U, 32U, 33U}) {
        auto const key = P256::privateKeyFromInteger(ByteArray(size, 0));
        EXPECT_EQ(key->getPrivateInteger(), ByteArray());
        expectBlock(text(key->getPEM()), "PRIVATE KEY");
        EXPECT_THROWS(InternalException, "Could not extract public key information from EVP_PKEY",
                      P256::privateKey(key->getPEM()));
    }
}

TEST(P256Keys, FromTheOrderOrMoreAreMade) {
    std::string const most(64, 'f');
    for (std::string const& integer : {order, order.substr(0, 63) + "2", most}) {
        auto const key = P256::privateKeyFromInteger(unhex(integer));
        EXPECT_EQ(hex(key->getPrivateInteger()), integer);
        expectBlock(text(key->getPEM()), "PRIVATE KEY");
        EXPECT_LE(P256::signer(key)->sign(bytes("abc"), P256::engine()).size(), 72U);
    }
}

TEST(P256Keys, FromMoreThan256BitsAreMadeAndFailAtUse) {
    for (std::string const& integer :
         {"01" + std::string(64, '0'), std::string(66, 'f'), "07" + std::string(198, '3')}) {
        auto const key = P256::privateKeyFromInteger(unhex(integer));
        EXPECT_THROWS(InternalException, "Failed to extract information from private EVP_PKEY",
                      key->getPrivateInteger());
        EXPECT_THROWS(InternalException, "Failed to write private key to BIO", key->getPEM());
        EXPECT_THROWS(InternalException, "Could not generate digital signature",
                      P256::signer(key)->sign(bytes("abc"), P256::engine()));
    }
}

TEST(Curve25519Keys, AreMadeFrom32RawBytesAndNoOtherNumber) {
    for (std::size_t size = 0; size <= 66; ++size) {
        ByteArray const raw = pseudoRandomBytes(size, size + 1);
        if (size == 32) {
            EXPECT_EQ(Curve25519::privateKeyFromInteger(raw)->getPrivateInteger(), raw);
            EXPECT_EQ(Curve25519::publicKeyFromPoint(raw)->getPublicPoint(), raw);
        } else {
            EXPECT_THROWS(InternalException, noKey, Curve25519::privateKeyFromInteger(raw)) << size;
            EXPECT_THROWS(InternalException, noKey, Curve25519::publicKeyFromPoint(raw)) << size;
        }
    }
}

TEST(Curve25519Keys, AreMadeFromAny32Bytes) {
    for (unsigned char const byte : ByteArray{0x00, 0x01, 0x7f, 0x80, 0xff}) {
        ByteArray const raw(32, byte);
        EXPECT_EQ(Curve25519::privateKeyFromInteger(raw)->getPrivateInteger(), raw);
        EXPECT_EQ(Curve25519::publicKeyFromPoint(raw)->getPublicPoint(), raw);
        EXPECT_EQ(Curve25519::publicKey(Curve25519::publicKeyFromPoint(raw)->getPEM())->getPublicPoint(), raw);
    }
}

// Public points

std::string const notAPoint = "Failed to load key from public point and curve";

TEST(P256Keys, AreMadeFromEveryEncodingOfAPoint) {
    std::string const x = generator.substr(2, 64);
    std::string const y = generator.substr(66);
    for (std::string const& point : {generator, "03" + x, "07" + x + y}) { // the generator's Y is odd
        EXPECT_EQ(hex(P256::publicKeyFromPoint(unhex(point))->getPublicPoint()), generator) << point;
    }
    EXPECT_NE(hex(P256::publicKeyFromPoint(unhex("02" + x))->getPublicPoint()), generator);
    EXPECT_EQ(hex(P256::publicKeyFromPoint({0x00})->getPublicPoint()), "00"); // the point at infinity
}

TEST(P256Keys, AreNotMadeFromOtherPoints) {
    std::string const x = generator.substr(2, 64);
    std::string const y = generator.substr(66);
    std::string const p = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
    std::string const changed = y.substr(0, 63) + "4";
    std::vector<std::string> const points{
        "",
        "01",
        "04",
        "0000",
        "04" + x,
        "04" + x + changed,          // not on the curve
        "06" + x + y,                // the wrong parity
        "05" + x + y,                // no such form
        "02" + std::string(64, 'f'), // not below the field's prime
        "04" + p + y,
        "02" + x.substr(2),
        "02" + x + "00",
        "04" + x + y.substr(2),
        "04" + x + y + "00",
        x + y,
    };
    for (std::string const& point : points) {
        EXPECT_THROWS(InternalException, notAPoint, P256::publicKeyFromPoint(unhex(point))) << point;
    }
}

TEST(P256Keys, KeepACompressedPointThatTheirPEMHolds) {
    RawKey const raw = readPrivate(text(P256::privateKeyFromInteger({0x01})->getPEM()));
    EVP_PKEY_set_utf8_string_param(raw.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "compressed");
    auto const key = P256::publicKey(bytes(publicPEM(raw)));
    EXPECT_EQ(hex(key->getPublicPoint()), "03" + generator.substr(2, 64));
    EXPECT_EQ(text(key->getPEM()), publicPEM(raw));
    EXPECT_EQ(hex(P256::publicKeyFromPoint(key->getPublicPoint())->getPublicPoint()), generator);

    auto const privateKey = P256::privateKey(bytes(privatePEM(raw)));
    EXPECT_EQ(text(privateKey->getPEM()), privatePEM(raw));
    EXPECT_EQ(privateKey->getPrivateInteger(), ByteArray{0x01});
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
