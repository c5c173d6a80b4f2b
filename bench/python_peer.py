"""A plain Python peer for bench/run.sh: the same chapters fetched with
asyncio and aiohttp, 500 at once, one connection each ("Connection: close"),
each page read with lxml (the h1's first text and div#content's trimmed
paragraphs, as the program's rule) and written to its own file, then joined
into one book file.

usage: python3 python_peer.py <site root address> <chapter_paths.txt> <scratch folder>
Prints "seconds N" and "chapters N"; fails when a chapter is missing.
"""
import asyncio
import os
import sys
import time

import aiohttp
import lxml.html

SPACE = "\t\n\v\f\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005" \
        "\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000"


def page_text(body):
    page = lxml.html.fromstring(body.decode("utf-8"))
    titles = page.xpath("//h1/text()")
    if not titles:
        raise ValueError("no title")
    text = titles[0] + "\n"
    for paragraph in page.xpath('//div[@id="content"]/text()'):
        kept = paragraph.strip(SPACE)
        if kept:
            text += "\n" + kept
    return text


async def fetch(session, limit, url, path):
    async with limit:
        async with session.get(url, headers={"Connection": "close"}) as response:
            if response.status != 200:
                raise ValueError(f"{url}: status {response.status}")
            body = await response.read()
    with open(path, "w", encoding="utf-8") as file:
        file.write(page_text(body))


async def main(root, paths_file, scratch):
    with open(paths_file) as file:
        paths = [line.strip() for line in file if line.strip()]
    cache = os.path.join(scratch, "cache")
    os.makedirs(cache, exist_ok=True)
    limit = asyncio.Semaphore(500)
    connector = aiohttp.TCPConnector(limit=500, force_close=True)
    begin = time.monotonic()
    async with aiohttp.ClientSession(connector=connector) as session:
        await asyncio.gather(*(fetch(session, limit, root + path, os.path.join(cache, "%04d.txt" % i))
                               for i, path in enumerate(paths)))
    with open(os.path.join(scratch, "book.txt"), "w", encoding="utf-8") as book:
        for i in range(len(paths)):
            with open(os.path.join(cache, "%04d.txt" % i), encoding="utf-8") as chapter:
                book.write(chapter.read() + "\n\n")
    print("seconds %.3f" % (time.monotonic() - begin))
    print("chapters %d" % len(paths))


if __name__ == "__main__":
    asyncio.run(main(*sys.argv[1:4]))
