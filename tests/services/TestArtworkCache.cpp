/*
 * Tests the picture cache's eviction. A cache built with room for N pictures drops the least
 * recently used one when a new key would go past N, and both insert and touch count as use.
 * Replacing a picture under an existing key drops nothing. The third insert argument names a
 * picture that must outlive eviction, so a cache of one can hold two entries: the protected
 * picture and the newest.
 */
#include "services/ArtworkCache.h"

#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

class TestArtworkCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropsTheLeastRecentlyUsed()
    {
        ArtworkCache cache(3);
        cache.insert(u"a"_s, "A", std::nullopt);
        cache.insert(u"b"_s, "B", std::nullopt);
        cache.insert(u"c"_s, "C", std::nullopt);
        // Touching "a" makes it the most recent, so "b" is the oldest when "d" arrives.
        cache.touch(u"a"_s);
        cache.insert(u"d"_s, "D", std::nullopt);
        QCOMPARE(cache.size(), 3);
        QVERIFY(!cache.contains(u"b"_s));
        QCOMPARE(cache.value(u"a"_s), QByteArray("A"));
        QCOMPARE(cache.value(u"d"_s), QByteArray("D"));

        // Replacing a picture makes no room and drops nothing.
        cache.insert(u"c"_s, "C2", std::nullopt);
        QCOMPARE(cache.size(), 3);
        QCOMPARE(cache.value(u"c"_s), QByteArray("C2"));
        QCOMPARE(cache.value(u"b"_s), std::nullopt);
    }

    void neverDropsTheShownPicture()
    {
        ArtworkCache cache(2);
        cache.insert(u"shown"_s, "S", std::nullopt);
        cache.insert(u"b"_s, "B", u"shown"_s);
        // The cache is full and "shown" is the oldest, but it is protected, so "b" is dropped
        // instead.
        cache.insert(u"c"_s, "C", u"shown"_s);
        QVERIFY(cache.contains(u"shown"_s));
        QVERIFY(!cache.contains(u"b"_s));
        QVERIFY(cache.contains(u"c"_s));

        // With room for one only, the shown picture stays beside the new one.
        ArtworkCache single(1);
        single.insert(u"shown"_s, "S", std::nullopt);
        single.insert(u"next"_s, "N", u"shown"_s);
        QVERIFY(single.contains(u"shown"_s));
        QVERIFY(single.contains(u"next"_s));
        // Room is still counted as one beside the protected picture, so "third" replaces "next"
        // and the size stays 2.
        single.insert(u"third"_s, "T", u"shown"_s);
        QCOMPARE(single.size(), 2);
        QVERIFY(!single.contains(u"next"_s));
    }
};

QTEST_GUILESS_MAIN(TestArtworkCache)
#include "TestArtworkCache.moc"
