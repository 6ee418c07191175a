"""One module per rhyme; each has scene() returning its scene dict."""
