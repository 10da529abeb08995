#include "RecordStamps.h"

#include "NumberForms.h"

namespace morv {

QString addressMarker(qint32 exportKey)
{
    return u'/' + formatZero(exportKey) + u'/';
}

QString companyLinkMarker(qint32 companyId, qint32 exportKey)
{
    return u'/' + formatZero(companyId) + u'/' + formatZero(exportKey) + u'/';
}

} // namespace morv
