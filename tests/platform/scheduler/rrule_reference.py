# Prints the occurrences dateutil's rrule gives for a series in Europe/Madrid: one UTC instant per
# line. Arguments: dtstart, RRULE value, window start, window end (ISO, Madrid wall times).
# The rule runs on wall times, as RFC 5545 says; each result is then placed on the clock: a time
# the spring change skips moves forward by the gap, a repeated autumn time is its first instant.
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
from dateutil.rrule import rrulestr
from dateutil.tz import resolve_imaginary

madrid = ZoneInfo("Europe/Madrid")
start, rule, first, last = sys.argv[1:5]
series = rrulestr(rule, dtstart=datetime.fromisoformat(start))
for when in series.between(datetime.fromisoformat(first), datetime.fromisoformat(last), inc=True)[:500]:
    instant = resolve_imaginary(when.replace(tzinfo=madrid, fold=0)).astimezone(timezone.utc)
    print(instant.strftime("%Y-%m-%dT%H:%M:%SZ"))
