// castv2 loads its .proto asynchronously and throws on frames before that: wait for it.
const proto = require('castv2/lib/proto');

module.exports = function hazir(cb) {
  try {
    proto.CastMessage.serialize({ protocolVersion: 0, sourceId: 'a', destinationId: 'b', namespace: 'c', payloadType: 0, payloadUtf8: 'd' });
    cb();
  } catch (e) {
    setTimeout(() => hazir(cb), 10);
  }
};
